#pragma once

#include "model/message_json.h"

// Ask the telescope to upgrade one part from a package served by the PC: "dev" "1" the camera
// (main board), "2" the motor controller; "nver" the package version, "bin" its file name, "md5"
// its digest in hexadecimal as computed on the PC, "url" where the telescope downloads it.
struct PCFirmwareUpdateCmd {
  QString cmd = QStringLiteral("pc_firmware_up");
  QString dev;
  QString nver;
  QString bin;
  QString md5;
  QString url;

  TELVANE_RECORD(PCFirmwareUpdateCmd);
};
