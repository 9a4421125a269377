#pragma once

#include "model/message_json.h"
#include "model/status_info.h"

#include <nlohmann/json.hpp>

// The envelope every report of the telescope is first read into. Every key is text except
// "resolution_record" (an array, carried as it came) and "mode" and "op" (text or null).
struct CmdTele {
  QString cmd;
  QString staSysBattery;
  QString staStorage;
  StatusInfo identity;  // "DEVICE_NAME" to "SN"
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

  // Throws MessageFormatError when `json` is not an object or a key has the wrong JSON type.
  // All twenty keys, always, in the order of the fields.
  TELVANE_RECORD(CmdTele);
};
