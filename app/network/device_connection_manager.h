#pragma once

#include "model/device.h"

#include <optional>

// Holds the telescope the user has chosen and derives the file service's root URL from it.
class DeviceConnectionManager {
 public:
  virtual ~DeviceConnectionManager() = default;

  virtual const std::optional<Device>& currentDevice() const = 0;
  virtual void setCurrentDevice(std::optional<Device> device) = 0;

  // "http://" + the current device's ip + "/fm.cgi"; "http://10.0.0.1/fm.cgi" without a device.
  // Built anew on every read (an endpoint override replaces host and port).
  virtual QString rootURL() const = 0;

  // The shared instance, created on first use.
  static DeviceConnectionManager& instance();
};

class DeviceConnectionManagerImpl final : public DeviceConnectionManager {
 public:
  const std::optional<Device>& currentDevice() const override { return _currentDevice; }
  void setCurrentDevice(std::optional<Device> device) override {
    _currentDevice = std::move(device);
  }
  QString rootURL() const override;

 private:
  std::optional<Device> _currentDevice;
};
