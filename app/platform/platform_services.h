#pragma once

#include <memory>

class Connectivity;
class FileDialogs;
class NetworkInterfaceInfo;
class WifiService;

// What differs per operating system reaches the application through these services. The host
// executable creates the implementations for the platform it runs on and hands them to the
// application entry; tests install fakes. A service that is absent is simply not offered.
//
// Each service is an interface in app/platform/ with its implementations beside it (Linux-only
// ones below linux/, Windows-only Qt-free ones below win/).
struct PlatformServices {
  // Wi-Fi scanning and joining, the current SSID (NetworkManager / WLAN API).
  std::shared_ptr<WifiService> wifi;
  // Connectivity changes and the one-off check.
  std::shared_ptr<Connectivity> connectivity;
  // The PC's network adapters with their gateways (USB telescope detection).
  std::shared_ptr<NetworkInterfaceInfo> networkInterfaces;
  // The file and folder dialogs; when absent the screens use the Qt dialogs.
  std::shared_ptr<FileDialogs> fileDialogs;

  static PlatformServices& current();
  static void install(PlatformServices services);
};
