#pragma once

#include "model/power_off_info.h"

// The answer to a power-off request ("poweroff").
struct UpdatePowerOffInfo {
  PowerOffInfo powerOffInfo;

  bool operator==(const UpdatePowerOffInfo&) const = default;
};
