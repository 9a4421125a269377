/*
 * Adapts synchronous WLAN calls to the coroutine interface, converting between Qt strings and the
 * byte strings the native object uses. Nothing suspends, so each call blocks until the native one
 * returns.
 */
#include "platform/native_wifi_service.h"

NativeWifiService::NativeWifiService(std::unique_ptr<WlanNative> native)
    : _native(std::move(native)) {}

QCoro::Task<WifiScanPass> NativeWifiService::scan() {
  const NativeScanPass pass = _native->scanPass();
  WifiScanPass out;
  out.supports5G = pass.highThroughputSeen;
  // SSIDs stay raw bytes, since an SSID need not be valid UTF-8.
  for (const std::string& ssid : pass.ssids)
    out.ssids << QByteArray(ssid.data(), static_cast<qsizetype>(ssid.size()));
  co_return out;
}

QCoro::Task<bool> NativeWifiService::join(QString ssid, QString passphrase) {
  co_return _native->join(ssid.toStdString(), passphrase.toStdString());
}

QCoro::Task<std::optional<QString>> NativeWifiService::currentSsid() {
  const std::optional<std::string> ssid = _native->currentSsid();
  if (!ssid) co_return std::nullopt;
  co_return QString::fromUtf8(ssid->data(), static_cast<qsizetype>(ssid->size()));
}
