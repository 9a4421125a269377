#pragma once

#include "model/status_info.h"

// The device information report ("get_dev_info") of the telescope.
struct UpdateStatusInfo {
  StatusInfo statusInfo;

  bool operator==(const UpdateStatusInfo&) const = default;
};
