#pragma once

#include "model/message_json.h"

#include <QString>

#include <optional>

// The answer to the Wi-Fi password reset ("wlancfg" / "reset_pwd"): "status" "ok" when the password
// was reset, anything else is a failure.
struct ResetPasswordResult {
  std::optional<QString> cmd;
  std::optional<QString> op;
  std::optional<QString> status;

  bool operator==(const ResetPasswordResult&) const = default;

  static ResetPasswordResult fromJson(const Json& json);
  Json toJson() const;
};
