#pragma once

#include "model/message_json.h"

// Change the telescope's Wi-Fi password to `passwd`, as the user typed it. The password is never
// logged.
struct ModifyPasswordCmd {
  QString cmd = QStringLiteral("wlancfg");
  QString op = QStringLiteral("modi_pwd");
  QString passwd;

  TELVANE_RECORD(ModifyPasswordCmd);
};
