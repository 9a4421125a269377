#pragma once

#include "model/message_json.h"

#include <QString>

#include <optional>

// The answer to a band change: "status" "ok" changed, "fail" not changed, anything else (or
// null) no outcome yet.
struct WifiFreqSetResult {
  std::optional<QString> cmd;
  std::optional<QString> status;

  bool operator==(const WifiFreqSetResult&) const = default;

  static WifiFreqSetResult fromJson(const Json& json);
  Json toJson() const;
};
