#pragma once

#include "model/wifi_freq_info.h"

// The Wi-Fi band report ("wifi_freq_get") of the telescope.
struct UpdateWifiFreq {
  WifiFreqInfo wifiFreqInfo;

  bool operator==(const UpdateWifiFreq&) const = default;
};
