/*
 * Declares an adapter that owns its native WLAN object exclusively and forwards scanning, joining
 * and the current-SSID query to it, one native call each.
 */
#pragma once

#include "platform/native_wlan.h"
#include "platform/wifi_service.h"

#include <memory>

// WifiService over a native, synchronous WLAN API (Windows).
class NativeWifiService final : public WifiService {
 public:
  explicit NativeWifiService(std::unique_ptr<WlanNative> native);

  QCoro::Task<WifiScanPass> scan() override;
  QCoro::Task<bool> join(QString ssid, QString passphrase) override;
  QCoro::Task<std::optional<QString>> currentSsid() override;

 private:
  std::unique_ptr<WlanNative> _native;
};
