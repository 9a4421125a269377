#pragma once

#include "model/message_json.h"

// Reset the telescope's Wi-Fi password to its factory value.
struct ResetPasswordCmd {
  QString cmd = QStringLiteral("wlancfg");
  QString op = QStringLiteral("reset_pwd");

  TELVANE_RECORD(ResetPasswordCmd);
};
