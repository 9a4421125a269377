#pragma once

#include "platform/platform_services.h"
#include "platform/wifi_service.h"

#include <QPointer>

class DemoConnectivity;

// The demo's Wi-Fi (`telvane --demo`): an in-process stand-in at the platform seam that never
// touches the machine's network. The PC starts on "DemoHome"; scans see that network, a
// neighbour and the demo telescope "STL_DEMO". Joining "STL_DEMO" with the demo passphrase moves
// the PC onto it (and reports the network change); any other join fails. `returnHome()` moves it
// back, the way a PC falls back to its home network when it leaves the telescope's.
class DemoWifiService final : public WifiService {
 public:
  static constexpr const char* kTelescope = "STL_DEMO";
  static constexpr const char* kPassphrase = "12345678";
  static constexpr const char* kHomeNetwork = "DemoHome";

  explicit DemoWifiService(DemoConnectivity* connectivity = nullptr);

  QCoro::Task<WifiScanPass> scan() override;
  QCoro::Task<bool> join(QString ssid, QString passphrase) override;
  QCoro::Task<std::optional<QString>> currentSsid() override;

  // Back on "DemoHome" (the change is reported when the PC was elsewhere).
  void returnHome();

 private:
  void moveTo(const QString& ssid);

  QPointer<DemoConnectivity> _connectivity;
  QString _current;
};

// The demo PC's seams: the demo connectivity and Wi-Fi above, and no telescope on a USB cable
// (the USB screen still connects to the demo telescope).
PlatformServices demoPlatformServices();
