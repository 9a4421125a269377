#include "model/status_info.h"

#include "model/record_fields.h"

using record_fields::field;

// The keys in the order of the JSON form.
constexpr auto kStatusInfoFields = std::tuple{
    field("DEVICE_NAME", &StatusInfo::deviceName), field("CAMERA_NAME", &StatusInfo::cameraName),
    field("MOTOR_NAME", &StatusInfo::motorName),   field("FIRMWARE_VER", &StatusInfo::firmwareVer),
    field("MOTOR_VER", &StatusInfo::motorVer),     field("SN", &StatusInfo::sn)};

StatusInfo StatusInfo::fromJson(const Json& json) {
  // Keys a stored element may carry besides the record's own must still have their kinds.
  message_json::requireObject(json, "device information");
  message_json::readText(json, "SNAP");
  message_json::readArray(json, "resolution_record");
  message_json::readArray(json, "resolution_preview");
  return record_fields::read<StatusInfo>(json, "device information", kStatusInfoFields);
}

Json StatusInfo::toJson() const {
  return record_fields::write(*this, kStatusInfoFields);
}
