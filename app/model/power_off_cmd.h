#pragma once

#include "model/message_json.h"

// Power off: "opt" "1" for the first request, "2" to confirm after the telescope reported
// unfinished processes.
struct PowerOffCmd {
  QString cmd = QStringLiteral("poweroff");
  QString opt;

  TELVANE_RECORD(PowerOffCmd);
};
