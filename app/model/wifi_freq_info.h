#pragma once

#include "model/message_json.h"

// The Wi-Fi band: "mode" "1" is 2.4 GHz, "2" is 5 GHz. Read from a "wifi_freq_get" report (a
// missing key stays null) and, with cmd "wifi_freq_set", sent as the band change command.
struct WifiFreqInfo {
  std::optional<QString> cmd;
  std::optional<QString> mode;

  TELVANE_RECORD(WifiFreqInfo);
};
