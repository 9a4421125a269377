/*
 * Simulates a Wi-Fi adapter whose whole state is the name of the current network. Joining and
 * returning home both go through one move step, which tells the connectivity object about real
 * changes only.
 */
#include "platform/demo_wifi_service.h"

#include "platform/demo_connectivity.h"
#include "platform/native_adapters.h"
#include "platform/native_network_interface_info.h"

DemoWifiService::DemoWifiService(DemoConnectivity* connectivity)
    : _connectivity(connectivity), _current(QString::fromLatin1(kHomeNetwork)) {}

QCoro::Task<WifiScanPass> DemoWifiService::scan() {
  WifiScanPass pass;
  pass.ssids << QByteArray(kHomeNetwork) << QByteArray("Neighbour-5G") << QByteArray(kTelescope);
  pass.supports5G = true;
  co_return pass;
}

QCoro::Task<bool> DemoWifiService::join(QString ssid, QString passphrase) {
  // A refused join leaves the current network as it was and announces nothing.
  if (ssid != QLatin1String(kTelescope) || passphrase != QLatin1String(kPassphrase))
    co_return false;
  moveTo(ssid);
  co_return true;
}

void DemoWifiService::returnHome() {
  moveTo(QString::fromLatin1(kHomeNetwork));
}

void DemoWifiService::moveTo(const QString& ssid) {
  const bool moved = _current != ssid;
  // Set before the announcement, so a listener that asks for the current network at once gets the
  // new one.
  _current = ssid;
  if (moved && _connectivity) _connectivity->announce();
}

QCoro::Task<std::optional<QString>> DemoWifiService::currentSsid() {
  const QString current = _current;
  co_return current;
}

PlatformServices demoPlatformServices() {
  PlatformServices services;
  auto connectivity = std::make_shared<DemoConnectivity>();
  services.connectivity = connectivity;
  // The Wi-Fi service holds only a guarded pointer; the shared pointer in `services` keeps the
  // connectivity object alive.
  services.wifi = std::make_shared<DemoWifiService>(connectivity.get());
  services.networkInterfaces =
      std::make_shared<NativeNetworkInterfaceInfo>([] { return std::vector<NativeAdapter>{}; });
  return services;
}
