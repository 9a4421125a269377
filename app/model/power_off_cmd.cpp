#include "model/power_off_cmd.h"

#include "model/record_fields.h"

using record_fields::field;

// The keys in the order of the JSON form.
constexpr auto kPowerOffCmdFields =
    std::tuple{field("cmd", &PowerOffCmd::cmd), field("opt", &PowerOffCmd::opt)};

TELVANE_RECORD_JSON(PowerOffCmd, "power-off command", kPowerOffCmdFields)
