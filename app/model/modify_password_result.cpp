#include "model/modify_password_result.h"

#include "model/record_fields.h"

using record_fields::field;

// The keys in the order of the JSON form.
constexpr auto kFields =
    std::tuple{field("cmd", &ModifyPasswordResult::cmd), field("op", &ModifyPasswordResult::op),
               field("status", &ModifyPasswordResult::status)};

TELVANE_RECORD_JSON(ModifyPasswordResult, "password report", kFields)
