/*
 * Converts a device to and from JSON and builds the Wi-Fi and USB entries. The value must be an
 * object, but a key of the wrong kind keeps its default: "platform" sent as the text "2" stays 1.
 */
#include "model/device.h"

#include "model/record_fields.h"
#include "model/telescope_addresses.h"

using record_fields::field;
using record_fields::Rule;

// The keys in the order of the JSON form.
constexpr auto kDeviceFields =
    std::tuple{field("name", &Device::name, Rule::lenient), field("ip", &Device::ip, Rule::lenient),
               field("platform", &Device::platform, Rule::lenient),
               field("deviceName", &Device::deviceName, Rule::lenient),
               field("resolution_preview", &Device::resolutionPreview, Rule::lenient)};

TELVANE_RECORD_JSON(Device, "device", kDeviceFields)

Device Device::wifi(const QString& ssid) {
  return Device{.name = ssid, .ip = QString::fromLatin1(telescope_addresses::kWifi)};
}

Device Device::usb() {
  return Device{.name = {}, .ip = QString::fromLatin1(telescope_addresses::kUsb)};
}
