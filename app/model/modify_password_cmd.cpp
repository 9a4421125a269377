#include "model/modify_password_cmd.h"

#include "model/record_fields.h"

using record_fields::field;

// The keys in the order of the JSON form.
constexpr auto kModifyPasswordCmdFields =
    std::tuple{field("cmd", &ModifyPasswordCmd::cmd), field("op", &ModifyPasswordCmd::op),
               field("passwd", &ModifyPasswordCmd::passwd)};

TELVANE_RECORD_JSON(ModifyPasswordCmd, "password change command", kModifyPasswordCmdFields)
