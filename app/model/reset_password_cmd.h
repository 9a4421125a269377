#pragma once

#include "model/message_json.h"

#include <QString>

// Reset the telescope's Wi-Fi password to its factory value.
struct ResetPasswordCmd {
  QString cmd = QStringLiteral("wlancfg");
  QString op = QStringLiteral("reset_pwd");

  bool operator==(const ResetPasswordCmd&) const = default;

  static ResetPasswordCmd fromJson(const Json& json);
  Json toJson() const;
};
