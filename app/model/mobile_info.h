#pragma once

#include "model/message_json.h"

// The periodic status report ("get_status"): levels in integer percent as text, motor link
// "1" connected or "2" disconnected. Empty text when the report left a key out.
struct MobileInfo {
  QString staSysBattery;
  QString staStorage;
  QString staWifiLinkQuality;
  QString staMotor;

  // The four keys in the order above.
  TELVANE_RECORD(MobileInfo);
};
