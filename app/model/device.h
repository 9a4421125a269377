#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

// A telescope found or chosen. Two devices are the same telescope when their names are equal:
// one entry per SSID, and at most one USB device (empty name).
struct Device {
  QString name;  // SSID of its access point; empty on USB
  QString ip;    // "10.0.0.1" on Wi-Fi, "192.168.88.1" on USB
  int platform = 1;
  QString deviceName;
  QStringList resolutionPreview;

  bool operator==(const Device& other) const { return name == other.name; }

  // {"name","ip","platform","deviceName","resolution_preview"} in that order.
  nlohmann::ordered_json toJson() const;
  static Device fromJson(const nlohmann::ordered_json& j);

  static Device wifi(const QString& ssid);
  static Device usb();
};
