#pragma once

#include "model/message_json.h"

// A firmware upgrade report ("pc_firmware_up"): "status" "ok" when done, "fail" with a reason
// code in "ret", anything else while under way with the percent in "progress_bar".
struct PCFirmwareUpdateInfo {
  QString progressBar;
  QString status;
  QString ret;

  TELVANE_RECORD(PCFirmwareUpdateInfo);

  // The text shown to the user for a failure code; empty for "4" and unknown codes.
  static QString failureText(const QString& ret);
};
