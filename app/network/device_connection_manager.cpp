/*
 * Builds the file service's root URL from the chosen telescope's address, or from the Wi-Fi
 * address when none is chosen.
 */
#include "network/device_connection_manager.h"

#include "network/endpoints.h"

QString DeviceConnectionManagerImpl::rootURL() const {
  const QString ip =
      _currentDevice ? _currentDevice->ip : QString::fromLatin1(Endpoints::kWifiAddress);
  return Endpoints::fileServiceRoot(ip);
}

DeviceConnectionManager& DeviceConnectionManager::instance() {
  static DeviceConnectionManagerImpl _instance;
  return _instance;
}
