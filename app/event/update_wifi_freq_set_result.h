#pragma once

#include "model/wifi_freq_set_result.h"

// The outcome of a Wi-Fi band change ("wifi_freq_set").
struct UpdateWifiFreqSetResult {
  WifiFreqSetResult wifiFreqSetResult;

  bool operator==(const UpdateWifiFreqSetResult&) const = default;
};
