#pragma once

#include "model/mobile_info.h"
#include "model/status_info.h"

#include <optional>

// The home shell's tabs, in page order.
enum class HomeTab { image = 0, video = 1, toolbox = 2, telescope = 3 };

struct HomeState {
  HomeTab tab = HomeTab::image;
  std::optional<MobileInfo> mobileInfo;  // the latest periodic status report
  std::optional<StatusInfo> statusInfo;  // the latest device information

  bool operator==(const HomeState&) const = default;
};
