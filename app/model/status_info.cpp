#include "model/status_info.h"

using namespace message_json;

StatusInfo StatusInfo::fromJson(const Json& json) {
  requireObject(json, "device information");
  readText(json, "SNAP");
  readArray(json, "resolution_record");
  readArray(json, "resolution_preview");
  return StatusInfo{
      .deviceName = readText(json, "DEVICE_NAME"),
      .cameraName = readText(json, "CAMERA_NAME"),
      .motorName = readText(json, "MOTOR_NAME"),
      .firmwareVer = readText(json, "FIRMWARE_VER"),
      .motorVer = readText(json, "MOTOR_VER"),
      .sn = readText(json, "SN"),
  };
}

Json StatusInfo::toJson() const {
  Json j = Json::object();
  j["DEVICE_NAME"] = text(deviceName);
  j["CAMERA_NAME"] = text(cameraName);
  j["MOTOR_NAME"] = text(motorName);
  j["FIRMWARE_VER"] = text(firmwareVer);
  j["MOTOR_VER"] = text(motorVer);
  j["SN"] = text(sn);
  return j;
}
