/*
 * Looks for telescopes in two steps, Wi-Fi first and USB adapters second, and prints what was
 * found. runScan starts scanAll and waits in a local event loop; scanWifi and scanUsb add to one
 * ScanResult that lives on runScan's stack. A step that cannot look or fails leaves a note instead
 * of throwing, so the other step still counts.
 */
#include "cli/scan_command.h"

#include "model/message_json.h"
#include "network/device_discover_manager.h"
#include "network/endpoints.h"
#include "network/show_network_interface_info.h"
#include "platform/native_platform_services.h"
#include "platform/wifi_service.h"

#include <qcoro/qcorotask.h>
#include <QEventLoop>

namespace {

struct Found {
  QString name;  // the SSID, or "usb"
  QString ip;
  QString link;  // "wifi" or "usb"
};

struct ScanResult {
  QList<Found> found;
  QStringList notes;  // what could not be looked at, for stderr
  bool done = false;
};

QCoro::Task<> scanWifi(std::shared_ptr<WifiService> wifi, ScanResult& result) {
  if (!wifi) {
    result.notes << QStringLiteral("no Wi-Fi to scan (NetworkManager is not running)");
    co_return;
  }
  try {
    auto pass = wifi->scan();
    const WifiScanPass seen = co_await pass;
    QStringList names;
    for (const QByteArray& raw : seen.ssids) {
      const std::optional<QString> ssid = DeviceDiscoverManager::convertWifiName(raw);
      // One entry per SSID, as the app lists them.
      if (!ssid || !DeviceDiscoverManager::isValidTelescope(*ssid) || names.contains(*ssid))
        continue;
      names << *ssid;
      // The scan is used only for names: each telescope gets the same fixed address.
      result.found << Found{*ssid, QString::fromLatin1(Endpoints::kWifiAddress),
                            QStringLiteral("wifi")};
    }
  } catch (const std::exception& e) {
    result.notes << QStringLiteral("Wi-Fi scan failed: ") + QString::fromUtf8(e.what());
  }
}

QCoro::Task<> scanUsb(std::shared_ptr<NetworkInterfaceInfo> adapters, ScanResult& result) {
  try {
    auto query = ShowNetworkInterfaceInfo::getNetWorkInfo(adapters);
    const QList<NetworkDevice> devices = co_await query;
    for (const NetworkDevice& d : devices) {
      for (const NetworkInfo& info : d.networkInfoList) {
        if (!isTelescopeUsbAdapter(info)) continue;
        result.found << Found{QStringLiteral("usb"), QString::fromLatin1(Endpoints::kUsbAddress),
                              QStringLiteral("usb")};
        co_return;  // at most one USB telescope
      }
    }
  } catch (const std::exception& e) {
    result.notes << QStringLiteral("network adapters could not be read: ") +
                        QString::fromUtf8(e.what());
  }
}

QCoro::Task<> scanAll(PlatformServices services, ScanResult& result, QEventLoop& loop) {
  auto wifi = scanWifi(services.wifi, result);
  // Awaited one after the other, so Wi-Fi entries come before the USB one in the list.
  co_await wifi;
  auto usb = scanUsb(services.networkInterfaces, result);
  co_await usb;
  result.done = true;
  loop.quit();
}

}  // namespace

int runScan(CliContext& ctx) {
  PlatformServices services = PlatformServices::current();
  // Native services are created only when neither is set; if just one is there, the other stays
  // null.
  if (!services.wifi && !services.networkInterfaces) services = createNativePlatformServices();

  ScanResult result;
  QEventLoop loop;
  // result and loop are passed by reference to a coroutine that may still be running after this
  // call, so runScan must wait for done before it leaves. When all ended at once, quit() came too
  // early and exec() must be skipped.
  scanAll(services, result, loop);
  if (!result.done) loop.exec();

  for (const QString& note : std::as_const(result.notes))
    ctx.err << "telvane-cli scan: " << note << Qt::endl;
  // With --json an empty result prints an empty array, not the sentence for people below.
  if (ctx.json) {
    Json records = Json::array();
    for (const Found& f : std::as_const(result.found)) {
      Json r = Json::object();
      r["name"] = message_json::text(f.name);
      r["ip"] = message_json::text(f.ip);
      r["link"] = message_json::text(f.link);
      records.push_back(r);
    }
    ctx.out << message_json::compact(records) << Qt::endl;
  } else if (result.found.isEmpty()) {
    ctx.out << "No telescope found." << Qt::endl;
  } else {
    for (const Found& f : std::as_const(result.found))
      ctx.out << f.name << '\t' << f.ip << Qt::endl;
  }
  return 0;
}
