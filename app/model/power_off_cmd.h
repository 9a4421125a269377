#pragma once

#include "model/message_json.h"

#include <QString>

// Power off: "opt" "1" for the first request, "2" to confirm after the telescope reported
// unfinished processes.
struct PowerOffCmd {
  QString cmd = QStringLiteral("poweroff");
  QString opt;

  bool operator==(const PowerOffCmd&) const = default;

  static PowerOffCmd fromJson(const Json& json);
  Json toJson() const;
};
