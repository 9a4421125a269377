#include "model/wifi_freq_set_result.h"

using namespace message_json;

WifiFreqSetResult WifiFreqSetResult::fromJson(const Json& json) {
  requireObject(json, "Wi-Fi band change report");
  return WifiFreqSetResult{.cmd = readNullableText(json, "cmd"),
                           .status = readNullableText(json, "status")};
}

Json WifiFreqSetResult::toJson() const {
  Json j = Json::object();
  j["cmd"] = nullableText(cmd);
  j["status"] = nullableText(status);
  return j;
}
