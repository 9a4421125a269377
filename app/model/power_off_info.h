#pragma once

#include "model/message_json.h"

// The answer to a power-off request: "status" "ok" accepted, "fail" refused (after a first
// request: processes are still running).
struct PowerOffInfo {
  QString cmd;
  QString status;

  TELVANE_RECORD(PowerOffInfo);
};
