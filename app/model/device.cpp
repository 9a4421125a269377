#include "model/device.h"

#include "model/telescope_addresses.h"

nlohmann::ordered_json Device::toJson() const {
  nlohmann::ordered_json j;
  j["name"] = name.toStdString();
  j["ip"] = ip.toStdString();
  j["platform"] = platform;
  j["deviceName"] = deviceName.toStdString();
  auto arr = nlohmann::ordered_json::array();
  for (const QString& r : resolutionPreview) arr.push_back(r.toStdString());
  j["resolution_preview"] = arr;
  return j;
}

Device Device::fromJson(const nlohmann::ordered_json& j) {
  auto text = [&](const char* key) {
    auto it = j.find(key);
    return (it != j.end() && it->is_string()) ? QString::fromStdString(it->get<std::string>())
                                              : QString();
  };
  Device d;
  d.name = text("name");
  d.ip = text("ip");
  if (auto it = j.find("platform"); it != j.end() && it->is_number_integer())
    d.platform = it->get<int>();
  d.deviceName = text("deviceName");
  if (auto it = j.find("resolution_preview"); it != j.end() && it->is_array())
    for (const auto& v : *it)
      if (v.is_string()) d.resolutionPreview << QString::fromStdString(v.get<std::string>());
  return d;
}

Device Device::wifi(const QString& ssid) {
  return Device{.name = ssid, .ip = QString::fromLatin1(telescope_addresses::kWifi)};
}

Device Device::usb() {
  return Device{.name = {}, .ip = QString::fromLatin1(telescope_addresses::kUsb)};
}
