#include "model/reset_password_result.h"

#include "model/record_fields.h"

using record_fields::field;

// The keys in the order of the JSON form.
constexpr auto kFields =
    std::tuple{field("cmd", &ResetPasswordResult::cmd), field("op", &ResetPasswordResult::op),
               field("status", &ResetPasswordResult::status)};

TELVANE_RECORD_JSON(ResetPasswordResult, "password report", kFields)
