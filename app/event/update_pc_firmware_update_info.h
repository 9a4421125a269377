#pragma once

#include "model/pc_firmware_update_info.h"

// A firmware upgrade progress or outcome report ("pc_firmware_up").
struct UpdatePCFirmwareUpdateInfo {
  PCFirmwareUpdateInfo pcFirmwareUpdateInfo;

  bool operator==(const UpdatePCFirmwareUpdateInfo&) const = default;
};
