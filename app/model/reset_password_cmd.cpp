#include "model/reset_password_cmd.h"

#include "model/record_fields.h"

using record_fields::field;

// The keys in the order of the JSON form.
constexpr auto kResetPasswordCmdFields =
    std::tuple{field("cmd", &ResetPasswordCmd::cmd), field("op", &ResetPasswordCmd::op)};

TELVANE_RECORD_JSON(ResetPasswordCmd, "password reset command", kResetPasswordCmdFields)
