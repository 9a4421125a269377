#include "model/cmd_telescope.h"

using namespace message_json;

CmdTele CmdTele::fromJson(const Json& json) {
  requireObject(json, "report");
  return CmdTele{
      .cmd = readText(json, "cmd"),
      .staSysBattery = readText(json, "sta_sys_battery"),
      .staStorage = readText(json, "sta_storage"),
      .deviceName = readText(json, "DEVICE_NAME"),
      .cameraName = readText(json, "CAMERA_NAME"),
      .motorName = readText(json, "MOTOR_NAME"),
      .firmwareVer = readText(json, "FIRMWARE_VER"),
      .motorVer = readText(json, "MOTOR_VER"),
      .sn = readText(json, "SN"),
      .staWifiLinkQuality = readText(json, "sta_wifi_link_quality"),
      .staMotor = readText(json, "sta_motor"),
      .snap = readText(json, "SNAP"),
      .resolutionRecord = readArray(json, "resolution_record"),
      .status = readText(json, "status"),
      .progressBar = readText(json, "progress_bar"),
      .snapedCnt = readText(json, "snaped_cnt"),
      .liveUrl = readText(json, "live_url"),
      .ret = readText(json, "ret"),
      .mode = readNullableText(json, "mode"),
      .op = readNullableText(json, "op"),
  };
}

Json CmdTele::toJson() const {
  Json j = Json::object();
  j["cmd"] = text(cmd);
  j["sta_sys_battery"] = text(staSysBattery);
  j["sta_storage"] = text(staStorage);
  j["DEVICE_NAME"] = text(deviceName);
  j["CAMERA_NAME"] = text(cameraName);
  j["MOTOR_NAME"] = text(motorName);
  j["FIRMWARE_VER"] = text(firmwareVer);
  j["MOTOR_VER"] = text(motorVer);
  j["SN"] = text(sn);
  j["sta_wifi_link_quality"] = text(staWifiLinkQuality);
  j["sta_motor"] = text(staMotor);
  j["SNAP"] = text(snap);
  j["resolution_record"] = resolutionRecord;
  j["status"] = text(status);
  j["progress_bar"] = text(progressBar);
  j["snaped_cnt"] = text(snapedCnt);
  j["live_url"] = text(liveUrl);
  j["ret"] = text(ret);
  j["mode"] = nullableText(mode);
  j["op"] = nullableText(op);
  return j;
}
