#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// What one discovery pass saw.
struct WifiScanPass {
  // Raw SSID bytes of every network the system knows, interface by interface, in list order.
  QList<QByteArray> ssids;
  // The PC's Wi-Fi can use 5 GHz (or, where the system cannot say, an 802.11n/ac access point
  // was seen).
  bool supports5G = false;
};

// The PC's Wi-Fi: scanning, joining a network with a WPA2 passphrase, the current network.
// One implementation per platform (NetworkManager on Linux, the WLAN API on Windows), a demo
// one, and fakes in tests. Implementations never log a passphrase.
class WifiService {
 public:
  virtual ~WifiService() = default;

  // Requests a new scan on every Wi-Fi interface and returns what the system already knows
  // (the new scan's results show in later passes). Never waits for a scan to finish.
  virtual QCoro::Task<WifiScanPass> scan() = 0;
  // Stores (creating or replacing) a WPA2-PSK profile for `ssid` with `passphrase` and hands the
  // join to the system. True once the system has taken it; false when that failed.
  virtual QCoro::Task<bool> join(QString ssid, QString passphrase) = 0;
  // SSID of the Wi-Fi network the PC is on; none when it is on none.
  virtual QCoro::Task<std::optional<QString>> currentSsid() = 0;
};
