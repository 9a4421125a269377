#include "model/wifi_freq_info.h"

using namespace message_json;

WifiFreqInfo WifiFreqInfo::fromJson(const Json& json) {
  requireObject(json, "Wi-Fi band report");
  return WifiFreqInfo{.cmd = readNullableText(json, "cmd"), .mode = readNullableText(json, "mode")};
}

Json WifiFreqInfo::toJson() const {
  Json j = Json::object();
  j["cmd"] = nullableText(cmd);
  j["mode"] = nullableText(mode);
  return j;
}
