#pragma once

#include "model/message_json.h"

#include <QString>

#include <optional>

// The answer to the Wi-Fi password change ("wlancfg" / "modi_pwd"): "status" "ok" when the password
// was changed, anything else is a failure.
struct ModifyPasswordResult {
  std::optional<QString> cmd;
  std::optional<QString> op;
  std::optional<QString> status;

  bool operator==(const ModifyPasswordResult&) const = default;

  static ModifyPasswordResult fromJson(const Json& json);
  Json toJson() const;
};
