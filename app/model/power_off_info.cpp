#include "model/power_off_info.h"

#include "model/record_fields.h"

using record_fields::field;

// The keys in the order of the JSON form.
constexpr auto kPowerOffInfoFields =
    std::tuple{field("cmd", &PowerOffInfo::cmd), field("status", &PowerOffInfo::status)};

TELVANE_RECORD_JSON(PowerOffInfo, "power-off report", kPowerOffInfoFields)
