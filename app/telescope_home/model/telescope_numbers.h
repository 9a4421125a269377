#pragma once

#include "model/mobile_info.h"
#include "model/status_info.h"

#include <QString>

#include <optional>

// The telescope's state in numbers, beside its status pictures: each line is the text shown, its
// tooltip and its accessible name. A value the report left out, or that is not an integer
// percent from 0 to 100, gives no line (empty text).
struct TelescopeNumbers {
  std::optional<int> battery;      // percent
  std::optional<int> storageUsed;  // percent of the storage in use
  std::optional<int> signal;       // Wi-Fi link quality, percent
  QString band;                    // "2.4G", "5G" or empty
  std::optional<bool> motorConnected;
  QString cameraFirmware;
  QString motorFirmware;

  QString batteryText() const;
  QString storageText() const;
  QString wifiText() const;
  QString motorText() const;
  QString firmwareText() const;  // empty without device information
  bool operator==(const TelescopeNumbers&) const = default;
};

TelescopeNumbers telescopeNumbers(const std::optional<MobileInfo>& status, const QString& band,
                                  const std::optional<StatusInfo>& device);
