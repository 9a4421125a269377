#pragma once

#include "platform/wifi_service.h"

#include <QDBusConnection>

// WifiService over NetworkManager's D-Bus API. The bus is passed in: the system bus in the
// application, a private bus with a mock NetworkManager in tests.
//
// - A scan pass requests a scan on every Wi-Fi device and reads the access points
//   NetworkManager already knows. A refused scan request (NetworkManager limits how often
//   scans run) is logged and the known access points are still read.
// - supports5G: a Wi-Fi device reports the 5 GHz capability.
// - Joining creates, or updates, the one connection profile for the SSID (WPA2-PSK with the
//   passphrase) and activates it on the first Wi-Fi device.
// - The current SSID: the access point of the Wi-Fi device behind the primary connection, else
//   of the first Wi-Fi device that has one.
// - Without NetworkManager on the bus every call fails at once: passes see nothing, joining
//   fails, there is no current SSID.
class NmWifiService final : public WifiService {
 public:
  explicit NmWifiService(QDBusConnection bus);

  QCoro::Task<WifiScanPass> scan() override;
  QCoro::Task<bool> join(QString ssid, QString passphrase) override;
  QCoro::Task<std::optional<QString>> currentSsid() override;

  // True when NetworkManager is on `bus`; asked without blocking the caller.
  static QCoro::Task<bool> isAvailable(QDBusConnection bus);

 private:
  QDBusConnection _bus;
};
