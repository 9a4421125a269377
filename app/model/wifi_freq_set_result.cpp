#include "model/wifi_freq_set_result.h"

#include "model/record_fields.h"

using record_fields::field;

// The keys in the order of the JSON form.
constexpr auto kWifiFreqSetResultFields =
    std::tuple{field("cmd", &WifiFreqSetResult::cmd), field("status", &WifiFreqSetResult::status)};

TELVANE_RECORD_JSON(WifiFreqSetResult, "Wi-Fi band change report", kWifiFreqSetResultFields)
