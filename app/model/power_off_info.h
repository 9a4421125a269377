#pragma once

#include "model/message_json.h"

#include <QString>

// The answer to a power-off request: "status" "ok" accepted, "fail" refused (after a first
// request: processes are still running).
struct PowerOffInfo {
  QString cmd;
  QString status;

  bool operator==(const PowerOffInfo&) const = default;

  static PowerOffInfo fromJson(const Json& json);
  Json toJson() const;
};
