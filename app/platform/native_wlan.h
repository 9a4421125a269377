#pragma once

// Qt-free: the Windows WLAN code implements this, so it compiles with the MinGW cross compiler.

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What one discovery pass read from the system's Wi-Fi.
struct NativeScanPass {
  // Raw SSID bytes of every available network, interface by interface, in list order. A pass
  // that ended early (a refused scan request) holds what was read before it ended.
  std::vector<std::string> ssids;
  // Any scanned access point used the 802.11n (HT) or 802.11ac (VHT) physical layer.
  bool highThroughputSeen = false;
};

// The system's Wi-Fi, seen through its native API. Calls are synchronous and short.
class WlanNative {
 public:
  virtual ~WlanNative() = default;
  virtual NativeScanPass scanPass() = 0;
  // Stores a WPA2-PSK profile for `ssid` (UTF-8) on the first wireless interface of the latest
  // pass; the system joins by itself. False when the interface cannot be disconnected or the
  // profile cannot be stored.
  virtual bool join(const std::string& ssid, const std::string& passphrase) = 0;
  // SSID bytes of the network the first connected wireless interface is on.
  virtual std::optional<std::string> currentSsid() = 0;
};

#ifdef _WIN32
// The WLAN API implementation (platform/win/wlan_native_win.cpp).
std::unique_ptr<WlanNative> createWindowsWlanNative();
#endif
