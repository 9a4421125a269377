#include "model/power_off_info.h"

using namespace message_json;

PowerOffInfo PowerOffInfo::fromJson(const Json& json) {
  requireObject(json, "power-off report");
  return PowerOffInfo{.cmd = readText(json, "cmd"), .status = readText(json, "status")};
}

Json PowerOffInfo::toJson() const {
  Json j = Json::object();
  j["cmd"] = text(cmd);
  j["status"] = text(status);
  return j;
}
