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

#include <QDBusConnection>
#endif

PlatformServices createNativePlatformServices() {
  PlatformServices services;
  services.connectivity = std::make_shared<QtConnectivity>();
#ifdef _WIN32
  services.wifi = std::make_shared<NativeWifiService>(createWindowsWlanNative());
  services.networkInterfaces = std::make_shared<NativeNetworkInterfaceInfo>(&listWindowsAdapters);
#else
  // Without NetworkManager on the system bus there is no Wi-Fi service: discovery finds nothing
  // and joining fails.
  QDBusConnection system = QDBusConnection::systemBus();
  if (NmWifiService::isAvailable(system)) services.wifi = std::make_shared<NmWifiService>(system);
  services.networkInterfaces =
      std::make_shared<NativeNetworkInterfaceInfo>([] { return SysfsAdapters().list(); });
#endif
  return services;
}
