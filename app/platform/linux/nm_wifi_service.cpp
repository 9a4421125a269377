/*
 * Talks to NetworkManager over D-Bus to scan for networks, join one and name the current one.
 * Requests start from the list of Wi-Fi devices and follow object paths from there: device to
 * access point to SSID, or stored profile to activation. Each step is an awaited bus call whose
 * failure comes back as a message, which the helpers turn into an empty or missing result, so one
 * unreadable object is skipped and does not end a whole scan. The class itself only holds the bus
 * and hands copies of it to the coroutines.
 */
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
// Limits each single bus call, not a whole operation; a join makes several calls in a row and can
// take several times as long.
constexpr int kTimeoutMs = 5000;
constexpr uint kDeviceTypeWifi = 2;
constexpr uint kWifiCapFreq5GHz = 0x400;
const QString kWireless = QStringLiteral("802-11-wireless");
const QString kWirelessSecurity = QStringLiteral("802-11-wireless-security");
// D-Bus has no null object path, so NetworkManager uses "/" for "no object", both in the
// properties read here and in the arguments sent.
const QString kNoObject = QStringLiteral("/");

// GCC 12 cannot compile QStringLiteral inside coroutines.
QString text(const char* latin1) {
  return QString::fromLatin1(latin1);
}

void registerTypes() {
  // The static initialiser runs once per process, however many services are created. Without the
  // registration Qt could not write the nested settings map into a message.
  static const bool once = [] {
    qDBusRegisterMetaType<NmSettings>();
    return true;
  }();
  Q_UNUSED(once);
}

// Sends one method call to NetworkManager. Errors and timeouts do not throw: they arrive as a
// message of another type, so callers test the reply with failed() before reading its arguments.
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
  auto propertyGet = call(bus, path, kPropertiesIface, text("Get"), args);
  const QDBusMessage reply = co_await propertyGet;
  if (failed(reply) || reply.arguments().isEmpty()) co_return std::nullopt;
  // Get returns its value wrapped in a D-Bus variant, which is unwrapped here so that callers see
  // the plain value.
  co_return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QList<QDBusObjectPath> toPaths(const QVariant& v) {
  // An array of paths can arrive still undecoded as a QDBusArgument or already as a list, so both
  // forms are handled.
  if (v.canConvert<QDBusArgument>()) return qdbus_cast<QList<QDBusObjectPath>>(v);
  return v.value<QList<QDBusObjectPath>>();
}

QString toPath(const QVariant& v) {
  // Gives an empty text when the value holds no object path, which is why callers test for empty
  // as well as for "/".
  return v.value<QDBusObjectPath>().path();
}

// The Wi-Fi devices, in NetworkManager's order.
QCoro::Task<QStringList> wifiDevices(QDBusConnection bus) {
  auto deviceListing = call(bus, kManagerPath, kManagerIface, text("GetDevices"));
  const QDBusMessage reply = co_await deviceListing;
  QStringList out;
  if (failed(reply) || reply.arguments().isEmpty()) co_return out;
  const QList<QDBusObjectPath> devices = toPaths(reply.arguments().constFirst());
  for (const QDBusObjectPath& dev : devices) {
    auto deviceType = property(bus, dev.path(), kDeviceIface, text("DeviceType"));
    const auto type = co_await deviceType;
    // A device whose type cannot be read is left out, like one of another type.
    if (type && type->toUInt() == kDeviceTypeWifi) out << dev.path();
  }
  co_return out;
}

// None when the device has no active access point, or when that access point can no longer be read
// by the second query. The SSID stays raw bytes, since it need not be valid text.
QCoro::Task<std::optional<QByteArray>> activeSsidOf(QDBusConnection bus, QString device) {
  auto activeApQuery = property(bus, device, kWirelessIface, text("ActiveAccessPoint"));
  const auto ap = co_await activeApQuery;
  if (!ap || toPath(*ap).isEmpty() || toPath(*ap) == kNoObject) co_return std::nullopt;
  auto ssidQuery = property(bus, toPath(*ap), kApIface, text("Ssid"));
  const auto ssid = co_await ssidQuery;
  if (!ssid) co_return std::nullopt;
  co_return ssid->toByteArray();
}

// The stored profile for this SSID, if any.
QCoro::Task<std::optional<std::pair<QString, QString>>> findProfile(QDBusConnection bus,
                                                                    QByteArray ssid) {
  auto connectionListing = call(bus, kSettingsPath, kSettingsIface, text("ListConnections"));
  const QDBusMessage reply = co_await connectionListing;
  if (failed(reply) || reply.arguments().isEmpty()) co_return std::nullopt;
  const QList<QDBusObjectPath> connections = toPaths(reply.arguments().constFirst());
  for (const QDBusObjectPath& conn : connections) {
    auto settingsQuery = call(bus, conn.path(), kConnectionIface, text("GetSettings"));
    const QDBusMessage s = co_await settingsQuery;
    // A profile whose settings cannot be read is passed over, so it cannot hide a readable match
    // further on.
    if (failed(s) || s.arguments().isEmpty()) continue;
    const NmSettings settings = qdbus_cast<NmSettings>(s.arguments().constFirst());
    const QVariantMap connection = settings.value(text("connection"));
    if (connection.value(text("type")).toString() != kWireless) continue;
    // Compared as bytes, the form in which NetworkManager stores an SSID. The first match wins,
    // and its path and UUID are returned together because updating needs both.
    if (settings.value(kWireless).value(text("ssid")).toByteArray() != ssid) continue;
    co_return std::make_pair(conn.path(), connection.value(text("uuid")).toString());
  }
  co_return std::nullopt;
}

// Builds a complete profile, since Update replaces all of a stored profile's settings and does not
// merge into them. The caller passes the existing UUID to keep a profile's identity, or a fresh
// one for a new profile.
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
  auto deviceListing = wifiDevices(bus);
  const QStringList devices = co_await deviceListing;
  for (const QString& dev : devices) {
    auto capabilitiesQuery = property(bus, dev, kWirelessIface, text("WirelessCapabilities"));
    const auto caps = co_await capabilitiesQuery;
    // Tests a single bit: capabilities of 0x600 contain 0x400 and count, 0x200 alone does not. One
    // capable device is enough for the whole pass.
    if (caps && (caps->toUInt() & kWifiCapFreq5GHz)) pass.supports5G = true;
    QVariantList options;
    // RequestScan takes a map of options, so an empty one must still be passed as its single
    // argument.
    options << QVariantMap();
    auto scanRequest = call(bus, dev, kWirelessIface, text("RequestScan"), options);
    const QDBusMessage scan = co_await scanRequest;
    // Only logged, because NetworkManager can refuse a scan, for instance soon after another one,
    // and the access points it already knows are still worth reading.
    if (failed(scan)) qCWarning(lcDiscover) << "scan failed" << scan.errorName();
    // RequestScan returns before the scan has finished, so this list is what NetworkManager knows
    // at the moment; networks found later show up in a later pass.
    auto apListing = call(bus, dev, kWirelessIface, text("GetAllAccessPoints"));
    const QDBusMessage aps = co_await apListing;
    if (failed(aps) || aps.arguments().isEmpty()) continue;
    const QList<QDBusObjectPath> points = toPaths(aps.arguments().constFirst());
    for (const QDBusObjectPath& ap : points) {
      auto ssidQuery = property(bus, ap.path(), kApIface, text("Ssid"));
      const auto ssid = co_await ssidQuery;
      // Several access points may share an SSID, and each adds its own entry, so the list can hold
      // duplicates.
      if (ssid) pass.ssids << ssid->toByteArray();
    }
  }
  co_return pass;
}

QCoro::Task<bool> joinNetwork(QDBusConnection bus, QString ssid, QString passphrase) {
  auto deviceListing = wifiDevices(bus);
  const QStringList devices = co_await deviceListing;
  // Checked before any profile is touched, so a PC without Wi-Fi gets no stored profile from a
  // failed join.
  if (devices.isEmpty()) {
    qCWarning(lcDiscover) << "join: no Wi-Fi device";
    co_return false;
  }
  auto profileLookup = findProfile(bus, ssid.toUtf8());
  const auto existing = co_await profileLookup;
  QString profilePath;
  // An existing profile is rewritten in place, so joining the same network again, perhaps with
  // another passphrase, does not pile up profiles.
  if (existing) {
    profilePath = existing->first;
    const NmSettings s = profileSettings(ssid, passphrase, existing->second);
    QVariantList args;
    // fromValue keeps the whole settings map as one argument of the registered type.
    args << QVariant::fromValue(s);
    auto profileUpdate = call(bus, profilePath, kConnectionIface, text("Update"), args);
    const QDBusMessage reply = co_await profileUpdate;
    if (failed(reply)) {
      qCWarning(lcDiscover) << "join: updating the profile failed" << reply.errorName();
      co_return false;
    }
  } else {
    const NmSettings s =
        profileSettings(ssid, passphrase, QUuid::createUuid().toString(QUuid::WithoutBraces));
    QVariantList args;
    args << QVariant::fromValue(s);
    auto profileAdding = call(bus, kSettingsPath, kSettingsIface, text("AddConnection"), args);
    const QDBusMessage reply = co_await profileAdding;
    // An empty reply counts as failure too, because the new profile's path is needed for the
    // activation below.
    if (failed(reply) || reply.arguments().isEmpty()) {
      qCWarning(lcDiscover) << "join: storing the profile failed" << reply.errorName();
      co_return false;
    }
    profilePath = toPath(reply.arguments().constFirst());
  }
  QVariantList args;
  // The order is fixed by ActivateConnection: profile, device, access point. The first Wi-Fi
  // device is used, and "/" leaves the choice of access point to NetworkManager.
  args << QVariant::fromValue(QDBusObjectPath(profilePath))
       << QVariant::fromValue(QDBusObjectPath(devices.constFirst()))
       << QVariant::fromValue(QDBusObjectPath(kNoObject));
  auto activation = call(bus, kManagerPath, kManagerIface, text("ActivateConnection"), args);
  const QDBusMessage activate = co_await activation;
  if (failed(activate)) {
    qCWarning(lcDiscover) << "join: activation failed" << activate.errorName();
    co_return false;
  }
  // True means that NetworkManager accepted the activation. The connection is made afterwards, so
  // a wrong passphrase does not show up here.
  co_return true;
}

QCoro::Task<std::optional<QString>> currentNetwork(QDBusConnection bus) {
  auto deviceListing = wifiDevices(bus);
  const QStringList wifi = co_await deviceListing;
  QStringList order;
  // The device of the primary connection first.
  auto primaryQuery = property(bus, kManagerPath, kManagerIface, text("PrimaryConnection"));
  const auto primary = co_await primaryQuery;
  if (primary && !toPath(*primary).isEmpty() && toPath(*primary) != kNoObject) {
    auto primaryDevicesQuery = property(bus, toPath(*primary), kActiveIface, text("Devices"));
    const auto devs = co_await primaryDevicesQuery;
    // A primary connection over cable adds nothing here, as its device is not in the Wi-Fi list.
    if (devs)
      for (const QDBusObjectPath& d : toPaths(*devs))
        if (wifi.contains(d.path())) order << d.path();
  }
  // The other Wi-Fi devices follow in their own order: with devices A and B and the primary
  // connection on B, the order becomes B, A.
  for (const QString& d : wifi)
    if (!order.contains(d)) order << d;
  for (const QString& d : order) {
    auto ssidQuery = activeSsidOf(bus, d);
    const auto ssid = co_await ssidQuery;
    // The first device with an active access point decides. Bytes that are not valid UTF-8 become
    // replacement characters here and do not make the name missing.
    if (ssid) co_return QString::fromUtf8(*ssid);
  }
  co_return std::nullopt;
}

}  // namespace

NmWifiService::NmWifiService(QDBusConnection bus) : _bus(std::move(bus)) {
  // Done on construction, before a join can send a settings map.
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
  // Without a bus connection there is nobody to ask, so the answer is false at once.
  if (!bus.isConnected()) co_return false;
  // Addressed to the bus daemon and not to NetworkManager, so the shared call() helper does not
  // fit. NameHasOwner only asks whether the service is running and does not start it.
  QDBusMessage msg =
      QDBusMessage::createMethodCall(text("org.freedesktop.DBus"), text("/org/freedesktop/DBus"),
                                     text("org.freedesktop.DBus"), text("NameHasOwner"));
  QVariantList args;
  args << kService;
  msg.setArguments(args);
  QDBusPendingCall pending = bus.asyncCall(msg, kTimeoutMs);
  const QDBusMessage reply = co_await pending;
  // An error or a timeout counts as not available.
  co_return !failed(reply) && !reply.arguments().isEmpty() &&
      reply.arguments().constFirst().toBool();
}
