#pragma once

#include "model/mobile_info.h"

// A periodic status report ("get_status") of the telescope.
struct UpdateMobileInfo {
  MobileInfo mobileInfo;

  bool operator==(const UpdateMobileInfo&) const = default;
};
