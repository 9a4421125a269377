#include "model/wifi_freq_info.h"

#include "model/record_fields.h"

using record_fields::field;

// The keys in the order of the JSON form.
constexpr auto kWifiFreqInfoFields =
    std::tuple{field("cmd", &WifiFreqInfo::cmd), field("mode", &WifiFreqInfo::mode)};

TELVANE_RECORD_JSON(WifiFreqInfo, "Wi-Fi band report", kWifiFreqInfoFields)
