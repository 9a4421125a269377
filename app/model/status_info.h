#pragma once

#include "model/message_json.h"

// The telescope's identity ("get_dev_info" report). Its JSON form, six keys in a fixed order, is
// also the element of the stored device list "devInfoList".
struct StatusInfo {
  QString deviceName;
  QString cameraName;
  QString motorName;
  QString firmwareVer;
  QString motorVer;
  QString sn;

  // Also checks the keys the record does not hold but a stored element may carry: "SNAP" must be
  // text and "resolution_record" / "resolution_preview" arrays when present.
  TELVANE_RECORD(StatusInfo);
};
