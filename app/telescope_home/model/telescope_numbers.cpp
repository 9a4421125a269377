#include "telescope_home/model/telescope_numbers.h"

#include "l10n/l10n.h"

namespace {
std::optional<int> percentOf(const QString& text) {
  bool ok = false;
  const int v = text.toInt(&ok, 10);
  if (!ok || v < 0 || v > 100) return std::nullopt;
  return v;
}
}  // namespace

TelescopeNumbers telescopeNumbers(const std::optional<MobileInfo>& status, const QString& band,
                                  const std::optional<StatusInfo>& device) {
  TelescopeNumbers n;
  n.band = band;
  if (status) {
    n.battery = percentOf(status->staSysBattery);
    n.storageUsed = percentOf(status->staStorage);
    n.signal = percentOf(status->staWifiLinkQuality);
    if (status->staMotor == QLatin1String("1")) n.motorConnected = true;
    if (status->staMotor == QLatin1String("2")) n.motorConnected = false;
  }
  if (device) {
    n.cameraFirmware = device->firmwareVer;
    n.motorFirmware = device->motorVer;
  }
  return n;
}

QString TelescopeNumbers::batteryText() const {
  return battery ? AppLocalizations::of().batteryPercent(*battery) : QString();
}

QString TelescopeNumbers::storageText() const {
  return storageUsed ? AppLocalizations::of().storageUsedFree(*storageUsed) : QString();
}

QString TelescopeNumbers::wifiText() const {
  return signal ? AppLocalizations::of().wifiSignal(band, *signal) : QString();
}

QString TelescopeNumbers::motorText() const {
  return motorConnected ? AppLocalizations::of().motorLink(*motorConnected) : QString();
}

QString TelescopeNumbers::firmwareText() const {
  if (cameraFirmware.isEmpty() && motorFirmware.isEmpty()) return {};
  return AppLocalizations::of().firmwareVersions(cameraFirmware, motorFirmware);
}
