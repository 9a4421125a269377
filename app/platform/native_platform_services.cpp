#include "platform/native_platform_services.h"

#include "platform/native_network_interface_info.h"
#include "platform/qt_connectivity.h"

#ifdef _WIN32
#include "platform/native_adapters.h"
#include "platform/native_wifi_service.h"
#include "platform/native_wlan.h"
#else
#include "platform/linux/nm_wifi_service.h"
#include "platform/linux/sysfs_adapters.h"

#include "util/log.h"

#include <QDBusConnection>
#endif

#ifndef _WIN32
namespace {
// Start-up never waits for the system bus: whether NetworkManager runs is asked in the
// background and only logged (without it, Wi-Fi calls fail at once).
QCoro::Task<> reportNetworkManager(QDBusConnection bus) {
  auto available = NmWifiService::isAvailable(bus);
  const bool running = co_await available;
  if (!running)
    qCWarning(lcDiscover)
        << "NetworkManager is not on the system bus: no Wi-Fi scanning or joining";
}
}  // namespace
#endif

PlatformServices createNativePlatformServices() {
  PlatformServices services;
  services.connectivity = std::make_shared<QtConnectivity>();
#ifdef _WIN32
  services.wifi = std::make_shared<NativeWifiService>(createWindowsWlanNative());
  services.networkInterfaces = std::make_shared<NativeNetworkInterfaceInfo>(&listWindowsAdapters);
#else
  // Without NetworkManager on the system bus the Wi-Fi service's calls fail: discovery finds
  // nothing and joining fails.
  QDBusConnection system = QDBusConnection::systemBus();
  if (system.isConnected()) {
    services.wifi = std::make_shared<NmWifiService>(system);
    reportNetworkManager(system);
  }
  services.networkInterfaces =
      std::make_shared<NativeNetworkInterfaceInfo>([] { return SysfsAdapters().list(); });
#endif
  return services;
}
