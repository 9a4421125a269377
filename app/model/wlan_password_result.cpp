/*
 * Defines the JSON conversion of the Wi-Fi password answers once, as a template, and instantiates
 * it for both commands.
 */
#include "model/wlan_password_result.h"

#include "model/modify_password_result.h"
#include "model/record_fields.h"
#include "model/reset_password_result.h"

using record_fields::field;

// The keys in the order of the JSON form.
template <class Op>
constexpr auto kWlanPasswordResultFields =
    std::tuple{field("cmd", &WlanPasswordResult<Op>::cmd), field("op", &WlanPasswordResult<Op>::op),
               field("status", &WlanPasswordResult<Op>::status)};

// Op only tells the types apart; the "op" text is not compared with it here, so the caller must
// pick the right type.
template <class Op>
WlanPasswordResult<Op> WlanPasswordResult<Op>::fromJson(const Json& json) {
  return record_fields::read<WlanPasswordResult>(json, "password report",
                                                 kWlanPasswordResultFields<Op>);
}

template <class Op>
Json WlanPasswordResult<Op>::toJson() const {
  return record_fields::write(*this, kWlanPasswordResultFields<Op>);
}

// The member definitions are visible only here, so a further Op needs its own line or its users
// fail to link.
template struct WlanPasswordResult<ModifyPasswordOp>;
template struct WlanPasswordResult<ResetPasswordOp>;
