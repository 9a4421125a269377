#pragma once

#include "model/message_json.h"

#include <QString>

#include <optional>

// The envelope every report of the telescope is first read into. Every key is text except
// "resolution_record" (an array, carried as it came) and "mode" and "op" (text or null).
struct CmdTele {
  QString cmd;
  QString staSysBattery;
  QString staStorage;
  QString deviceName;
  QString cameraName;
  QString motorName;
  QString firmwareVer;
  QString motorVer;
  QString sn;
  QString staWifiLinkQuality;
  QString staMotor;
  QString snap;
  Json resolutionRecord = Json::array();
  QString status;
  QString progressBar;
  QString snapedCnt;
  QString liveUrl;
  QString ret;
  std::optional<QString> mode;
  std::optional<QString> op;

  bool operator==(const CmdTele&) const = default;

  // Throws MessageFormatError when `json` is not an object or a key has the wrong JSON type.
  static CmdTele fromJson(const Json& json);
  // All twenty keys, always, in the order of the fields.
  Json toJson() const;
};
