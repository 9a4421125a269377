#include "platform/linux/nm_wifi_service.h"

#include "util/log.h"

#include <qcoro/qcorodbuspendingcall.h>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QUuid>

// The coroutines here are free functions taking the bus by value: nothing they touch can go away
// while they wait.

namespace {

using NmSettings = QMap<QString, QVariantMap>;

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kManagerIface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kSettingsIface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString kConnectionIface =
    QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kActiveIface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kDeviceIface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kWirelessIface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString kApIface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
const QString kPropertiesIface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kTimeoutMs = 5000;
constexpr uint kDeviceTypeWifi = 2;
constexpr uint kWifiCapFreq5GHz = 0x400;
const QString kWireless = QStringLiteral("802-11-wireless");
const QString kWirelessSecurity = QStringLiteral("802-11-wireless-security");
const QString kNoObject = QStringLiteral("/");

// GCC 12 cannot compile QStringLiteral inside coroutines.
QString text(const char* latin1) {
  return QString::fromLatin1(latin1);
}

void registerTypes() {
  static const bool once = [] {
    qDBusRegisterMetaType<NmSettings>();
    return true;
  }();
  Q_UNUSED(once);
}

QCoro::Task<QDBusMessage> call(QDBusConnection bus, QString path, QString iface, QString method,
                               QVariantList args = {}) {
  QDBusMessage msg = QDBusMessage::createMethodCall(kService, path, iface, method);
  msg.setArguments(args);
  QDBusPendingCall pending = bus.asyncCall(msg, kTimeoutMs);
  co_return co_await pending;
}

bool failed(const QDBusMessage& reply) {
  return reply.type() != QDBusMessage::ReplyMessage;
}

QCoro::Task<std::optional<QVariant>> property(QDBusConnection bus, QString path, QString iface,
                                              QString name) {
  QVariantList args;  // GCC 12 miscompiles braced lists inside coroutines
  args << iface << name;
  auto task1 = call(bus, path, kPropertiesIface, text("Get"), args);
  const QDBusMessage reply = co_await task1;
  if (failed(reply) || reply.arguments().isEmpty()) co_return std::nullopt;
  co_return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QList<QDBusObjectPath> toPaths(const QVariant& v) {
  if (v.canConvert<QDBusArgument>()) return qdbus_cast<QList<QDBusObjectPath>>(v);
  return v.value<QList<QDBusObjectPath>>();
}

QString toPath(const QVariant& v) {
  return v.value<QDBusObjectPath>().path();
}

// The Wi-Fi devices, in NetworkManager's order.
QCoro::Task<QStringList> wifiDevices(QDBusConnection bus) {
  auto task2 = call(bus, kManagerPath, kManagerIface, text("GetDevices"));
  const QDBusMessage reply = co_await task2;
  QStringList out;
  if (failed(reply) || reply.arguments().isEmpty()) co_return out;
  const QList<QDBusObjectPath> devices = toPaths(reply.arguments().constFirst());
  for (const QDBusObjectPath& dev : devices) {
    auto task3 = property(bus, dev.path(), kDeviceIface, text("DeviceType"));
    const auto type = co_await task3;
    if (type && type->toUInt() == kDeviceTypeWifi) out << dev.path();
  }
  co_return out;
}

QCoro::Task<std::optional<QByteArray>> activeSsidOf(QDBusConnection bus, QString device) {
  auto task4 = property(bus, device, kWirelessIface, text("ActiveAccessPoint"));
  const auto ap = co_await task4;
  if (!ap || toPath(*ap).isEmpty() || toPath(*ap) == kNoObject) co_return std::nullopt;
  auto task5 = property(bus, toPath(*ap), kApIface, text("Ssid"));
  const auto ssid = co_await task5;
  if (!ssid) co_return std::nullopt;
  co_return ssid->toByteArray();
}

// The stored profile for this SSID, if any.
QCoro::Task<std::optional<std::pair<QString, QString>>> findProfile(QDBusConnection bus,
                                                                    QByteArray ssid) {
  auto task6 = call(bus, kSettingsPath, kSettingsIface, text("ListConnections"));
  const QDBusMessage reply = co_await task6;
  if (failed(reply) || reply.arguments().isEmpty()) co_return std::nullopt;
  const QList<QDBusObjectPath> connections = toPaths(reply.arguments().constFirst());
  for (const QDBusObjectPath& conn : connections) {
    auto task7 = call(bus, conn.path(), kConnectionIface, text("GetSettings"));
    const QDBusMessage s = co_await task7;
    if (failed(s) || s.arguments().isEmpty()) continue;
    const NmSettings settings = qdbus_cast<NmSettings>(s.arguments().constFirst());
    const QVariantMap connection = settings.value(text("connection"));
    if (connection.value(text("type")).toString() != kWireless) continue;
    if (settings.value(kWireless).value(text("ssid")).toByteArray() != ssid) continue;
    co_return std::make_pair(conn.path(), connection.value(text("uuid")).toString());
  }
  co_return std::nullopt;
}

NmSettings profileSettings(const QString& ssid, const QString& passphrase, const QString& uuid) {
  NmSettings s;
  s[text("connection")] = QVariantMap{
      {text("id"), ssid},
      {text("uuid"), uuid},
      {text("type"), kWireless},
      {text("autoconnect"), true},
  };
  s[kWireless] = QVariantMap{
      {text("ssid"), ssid.toUtf8()},
      {text("mode"), text("infrastructure")},
  };
  // WPA2 (RSN) with AES (CCMP), as the telescope's access point expects.
  s[kWirelessSecurity] = QVariantMap{
      {text("key-mgmt"), text("wpa-psk")},
      {text("proto"), QStringList{text("rsn")}},
      {text("pairwise"), QStringList{text("ccmp")}},
      {text("psk"), passphrase},
  };
  return s;
}

QCoro::Task<WifiScanPass> scanPass(QDBusConnection bus) {
  WifiScanPass pass;
  auto task8 = wifiDevices(bus);
  const QStringList devices = co_await task8;
  for (const QString& dev : devices) {
    auto task9 = property(bus, dev, kWirelessIface, text("WirelessCapabilities"));
    const auto caps = co_await task9;
    if (caps && (caps->toUInt() & kWifiCapFreq5GHz)) pass.supports5G = true;
    QVariantList options;
    options << QVariantMap();
    auto task10 = call(bus, dev, kWirelessIface, text("RequestScan"), options);
    const QDBusMessage scan = co_await task10;
    if (failed(scan)) qCWarning(lcDiscover) << "scan failed" << scan.errorName();
    auto task11 = call(bus, dev, kWirelessIface, text("GetAllAccessPoints"));
    const QDBusMessage aps = co_await task11;
    if (failed(aps) || aps.arguments().isEmpty()) continue;
    const QList<QDBusObjectPath> points = toPaths(aps.arguments().constFirst());
    for (const QDBusObjectPath& ap : points) {
      auto task12 = property(bus, ap.path(), kApIface, text("Ssid"));
      const auto ssid = co_await task12;
      if (ssid) pass.ssids << ssid->toByteArray();
    }
  }
  co_return pass;
}

QCoro::Task<bool> joinNetwork(QDBusConnection bus, QString ssid, QString passphrase) {
  auto task13 = wifiDevices(bus);
  const QStringList devices = co_await task13;
  if (devices.isEmpty()) {
    qCWarning(lcDiscover) << "join: no Wi-Fi device";
    co_return false;
  }
  auto task14 = findProfile(bus, ssid.toUtf8());
  const auto existing = co_await task14;
  QString profilePath;
  if (existing) {
    profilePath = existing->first;
    const NmSettings s = profileSettings(ssid, passphrase, existing->second);
    QVariantList args;
    args << QVariant::fromValue(s);
    auto task15 = call(bus, profilePath, kConnectionIface, text("Update"), args);
    const QDBusMessage reply = co_await task15;
    if (failed(reply)) {
      qCWarning(lcDiscover) << "join: updating the profile failed" << reply.errorName();
      co_return false;
    }
  } else {
    const NmSettings s =
        profileSettings(ssid, passphrase, QUuid::createUuid().toString(QUuid::WithoutBraces));
    QVariantList args;
    args << QVariant::fromValue(s);
    auto task16 = call(bus, kSettingsPath, kSettingsIface, text("AddConnection"), args);
    const QDBusMessage reply = co_await task16;
    if (failed(reply) || reply.arguments().isEmpty()) {
      qCWarning(lcDiscover) << "join: storing the profile failed" << reply.errorName();
      co_return false;
    }
    profilePath = toPath(reply.arguments().constFirst());
  }
  QVariantList args;
  args << QVariant::fromValue(QDBusObjectPath(profilePath))
       << QVariant::fromValue(QDBusObjectPath(devices.constFirst()))
       << QVariant::fromValue(QDBusObjectPath(kNoObject));
  auto task17 = call(bus, kManagerPath, kManagerIface, text("ActivateConnection"), args);
  const QDBusMessage activate = co_await task17;
  if (failed(activate)) {
    qCWarning(lcDiscover) << "join: activation failed" << activate.errorName();
    co_return false;
  }
  co_return true;
}

QCoro::Task<std::optional<QString>> currentNetwork(QDBusConnection bus) {
  auto task18 = wifiDevices(bus);
  const QStringList wifi = co_await task18;
  QStringList order;
  // The device of the primary connection first.
  auto task19 = property(bus, kManagerPath, kManagerIface, text("PrimaryConnection"));
  const auto primary = co_await task19;
  if (primary && !toPath(*primary).isEmpty() && toPath(*primary) != kNoObject) {
    auto task20 = property(bus, toPath(*primary), kActiveIface, text("Devices"));
    const auto devs = co_await task20;
    if (devs)
      for (const QDBusObjectPath& d : toPaths(*devs))
        if (wifi.contains(d.path())) order << d.path();
  }
  for (const QString& d : wifi)
    if (!order.contains(d)) order << d;
  for (const QString& d : order) {
    auto task21 = activeSsidOf(bus, d);
    const auto ssid = co_await task21;
    if (ssid) co_return QString::fromUtf8(*ssid);
  }
  co_return std::nullopt;
}

}  // namespace

NmWifiService::NmWifiService(QDBusConnection bus) : _bus(std::move(bus)) {
  registerTypes();
}

QCoro::Task<WifiScanPass> NmWifiService::scan() {
  return scanPass(_bus);
}

QCoro::Task<bool> NmWifiService::join(QString ssid, QString passphrase) {
  return joinNetwork(_bus, std::move(ssid), std::move(passphrase));
}

QCoro::Task<std::optional<QString>> NmWifiService::currentSsid() {
  return currentNetwork(_bus);
}

QCoro::Task<bool> NmWifiService::isAvailable(QDBusConnection bus) {
  if (!bus.isConnected()) co_return false;
  QDBusMessage msg =
      QDBusMessage::createMethodCall(text("org.freedesktop.DBus"), text("/org/freedesktop/DBus"),
                                     text("org.freedesktop.DBus"), text("NameHasOwner"));
  QVariantList args;
  args << kService;
  msg.setArguments(args);
  QDBusPendingCall pending = bus.asyncCall(msg, kTimeoutMs);
  const QDBusMessage reply = co_await pending;
  co_return !failed(reply) && !reply.arguments().isEmpty() &&
      reply.arguments().constFirst().toBool();
}
