#pragma once

#include "model/message_json.h"

// The telescope's answer to a Wi-Fi password command ("wlancfg"): "status" "ok" when it was carried
// out, anything else is a failure. `Op` makes the answer to each command ("modi_pwd",
// "reset_pwd") a type of its own, so that each travels as its own event.
template <class Op>
struct WlanPasswordResult {
  std::optional<QString> cmd;
  std::optional<QString> op;
  std::optional<QString> status;

  TELVANE_RECORD(WlanPasswordResult);
};
