#pragma once

#include "model/message_json.h"

// The answer to a band change: "status" "ok" changed, "fail" not changed, anything else (or
// null) no outcome yet.
struct WifiFreqSetResult {
  std::optional<QString> cmd;
  std::optional<QString> status;

  TELVANE_RECORD(WifiFreqSetResult);
};
