#include "model/mobile_info.h"

using namespace message_json;

MobileInfo MobileInfo::fromJson(const Json& json) {
  requireObject(json, "status report");
  return MobileInfo{
      .staSysBattery = readText(json, "sta_sys_battery"),
      .staStorage = readText(json, "sta_storage"),
      .staWifiLinkQuality = readText(json, "sta_wifi_link_quality"),
      .staMotor = readText(json, "sta_motor"),
  };
}
