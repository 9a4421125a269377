// The NetworkManager Wi-Fi service against python3-dbusmock's NetworkManager on a private bus.
#include "platform/linux/nm_wifi_service.h"
#include "network/device_discover_manager.h"
#include "support/await_task.h"
#include "support/nm_mock.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "util/timings.h"

#include <qcoro/qcorotask.h>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTest>

#include <memory>

using NmSettings = QMap<QString, QVariantMap>;
Q_DECLARE_METATYPE(NmSettings)

using test_support::awaitTask;

namespace {
const QString kManager = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kSettings = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kWireless = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString kAp = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
constexpr uint kCap5GHz = 0x400;

// An array of object paths inside a QVariant is still in marshalled form, so it needs qdbus_cast
// before it can be iterated.
QList<QDBusObjectPath> paths(const QVariant& v) {
  return qdbus_cast<QList<QDBusObjectPath>>(v);
}
}  // namespace

// Holds a private mock for each test. The helpers below talk to that mock directly, partly through
// its own control calls, to set up devices or to read back what the service did; the service
// itself is given only the mock's bus.
class NmWifiServiceTest : public QObject {
  Q_OBJECT
  std::unique_ptr<NmMock> _nm;
  QString _wlan0, _wlan1;

  // Returns the object path of the new device, empty if the reply carries no argument.
  QString addDevice(const QString& name) {
    const QDBusMessage r =
        _nm->mockCall(kManager, QStringLiteral("AddWiFiDevice"), {name, name, 100});
    return r.arguments().value(0).toString();
  }
  // Returns the object path of the new access point. The casts to uint and uchar choose the D-Bus
  // types of the arguments; a plain int would be sent as a signed 32-bit integer.
  QString addAp(const QString& dev, const QString& id, const QString& ssid) {
    const QDBusMessage r =
        _nm->mockCall(kManager, QStringLiteral("AddAccessPoint"),
                      {dev, id, ssid, QStringLiteral("00:11:22:33:44:55"), uint(2), uint(2437),
                       uint(54000), QVariant::fromValue(uchar(80)), uint(0x100)});
    return r.arguments().value(0).toString();
  }
  // Two Wi-Fi devices with their access points: wlan0 sees "HomeNet", "STL_Alpha" and one whose
  // SSID bytes are not UTF-8; wlan1 sees "KAVRO_7", "STL" and "vela-x".
  void addTwoDevices() {
    // The order matters to the tests: wlan0 is the first device, on which joins are expected, and
    // found telescopes are expected in the order of the devices and their access points.
    _wlan0 = addDevice(QStringLiteral("wlan0"));
    _wlan1 = addDevice(QStringLiteral("wlan1"));
    QVERIFY(!_wlan0.isEmpty() && !_wlan1.isEmpty());
    addAp(_wlan0, QStringLiteral("ap1"), QStringLiteral("HomeNet"));
    addAp(_wlan0, QStringLiteral("ap2"), QStringLiteral("STL_Alpha"));
    // Created with an ordinary text first, because a D-Bus string must be valid UTF-8; the Ssid
    // property, a byte array, is overwritten afterwards.
    const QString bad = addAp(_wlan0, QStringLiteral("ap3"), QStringLiteral("placeholder"));
    addAp(_wlan1, QStringLiteral("ap4"), QStringLiteral("KAVRO_7"));
    addAp(_wlan1, QStringLiteral("ap5"), QStringLiteral("STL"));
    addAp(_wlan1, QStringLiteral("ap6"), QStringLiteral("vela-x"));
    // An SSID whose bytes are not UTF-8, though it begins like a telescope's.
    _nm->mockCall(kManager, QStringLiteral("SetProperty"),
                  {bad, kAp, QStringLiteral("Ssid"),
                   QVariant::fromValue(QDBusVariant(QByteArray("STL_\xff\xfe")))});
  }
  // Counts the recorded calls by walking the returned array of structures. Only the time stamp is
  // read from a structure; closing it moves past the rest.
  int methodCalls(const QString& path, const QString& method) {
    const QDBusMessage r = _nm->mockCall(path, QStringLiteral("GetMethodCalls"), {method});
    // Has to be const: on a const QDBusArgument beginStructure() reads, while the non-const
    // overload would start writing.
    const QDBusArgument arg = r.arguments().value(0).value<QDBusArgument>();
    int n = 0;
    arg.beginArray();
    while (!arg.atEnd()) {
      arg.beginStructure();
      qulonglong stamp = 0;
      arg >> stamp;
      arg.endStructure();
      ++n;
    }
    arg.endArray();
    return n;
  }
  // Stored profiles whose SSID is `ssid`: (settings, path).
  QList<QPair<NmSettings, QString>> profiles(const QByteArray& ssid) {
    QList<QPair<NmSettings, QString>> out;
    const QVariant list =
        _nm->property(kSettings, QStringLiteral("org.freedesktop.NetworkManager.Settings"),
                      QStringLiteral("Connections"));
    for (const QDBusObjectPath& p : paths(list)) {
      const QDBusMessage s =
          _nm->call(p.path(), QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection"),
                    QStringLiteral("GetSettings"));
      const NmSettings settings = qdbus_cast<NmSettings>(s.arguments().value(0));
      // Compared as bytes, since an SSID is not text on the bus and need not be UTF-8.
      if (settings.value(QStringLiteral("802-11-wireless"))
              .value(QStringLiteral("ssid"))
              .toByteArray() == ssid)
        out << qMakePair(settings, p.path());
    }
    return out;
  }

 private Q_SLOTS:
  void initTestCase() {
    useTestEnvironment();
    qDBusRegisterMetaType<NmSettings>();
    if (NmMock::pythonWithDbusmock().isEmpty()) QSKIP("python3-dbusmock is not installed");
    Timings t;
    t.discoveryPeriod = std::chrono::milliseconds(20);
    t.joinDelay = std::chrono::milliseconds(5);
    Timings::set(t);
  }
  void cleanupTestCase() { Timings::reset(); }
  // Every test gets a NetworkManager of its own, without devices, profiles or recorded calls,
  // so each one can run alone or in any order.
  void init() {
    _nm = std::make_unique<NmMock>();
    QString why;
    // A failure in init() keeps the test function from running against a mock that did not start.
    if (!_nm->start(&why)) QFAIL(qPrintable(why));
    _wlan0.clear();
    _wlan1.clear();
  }
  void cleanup() { _nm.reset(); }

  void availability() {
    QVERIFY(awaitTask(NmWifiService::isAvailable(_nm->bus())));
    QVERIFY(
        !awaitTask(NmWifiService::isAvailable(QDBusConnection(QStringLiteral("not connected")))));
  }

  // Before any Wi-Fi device exists: passes see nothing, joining fails, no current SSID.
  void withoutWifiDevice() {
    NmWifiService nm(_nm->bus());
    const WifiScanPass pass = awaitTask(nm.scan());
    QVERIFY(pass.ssids.isEmpty());
    QVERIFY(!pass.supports5G);
    // A join without a device ends in false, not in an exception, and the missing SSID is an empty
    // optional instead of an empty text.
    QVERIFY(!awaitTask(nm.join(QStringLiteral("STL_A"), QStringLiteral("12345678"))));
    QVERIFY(!awaitTask(nm.currentSsid()).has_value());
  }

  // Telescopes on two devices are found in one pass, in order, the others ignored; every device
  // was asked to scan; discovery then stops.
  void discoversTelescopes() {
    addTwoDevices();

    DeviceDiscoverManagerImpl manager(std::make_shared<NmWifiService>(_nm->bus()));
    QStringList found;
    manager.onDeviceFound = [&](const Device& d) { found << d.name; };
    manager.startDiscover();
    // The default QTRY limit is 5 seconds; here a pass waits for D-Bus replies from another
    // process, so it gets up to 20.
    QTRY_COMPARE_WITH_TIMEOUT(found.size(), 3, 20000);
    // wlan0 contributes STL_Alpha, wlan1 KAVRO_7 and vela-x. HomeNet and STL fail the prefix rule,
    // and the access point with the bytes ff fe after STL_ fails decoding.
    QCOMPARE(found, (QStringList{QStringLiteral("STL_Alpha"), QStringLiteral("KAVRO_7"),
                                 QStringLiteral("vela-x")}));
    QVERIFY(!manager.isDiscovering());
    QCOMPARE(manager.passCount(), 1);
    // The counts fit the single pass: one RequestScan per device, wlan1 included although wlan0
    // already had a telescope.
    QCOMPARE(methodCalls(_wlan0, QStringLiteral("RequestScan")), 1);
    QCOMPARE(methodCalls(_wlan1, QStringLiteral("RequestScan")), 1);
    QVERIFY(!manager.supports5G());  // the mock's devices report no 5 GHz capability
  }

  void supports5GFromDeviceCapability() {
    addTwoDevices();
    NmWifiService nm(_nm->bus());
    QVERIFY(!awaitTask(nm.scan()).supports5G);
    // 0x1ff | 0x400 gives 0x5ff. Only wlan1 changes, so one capable device is enough even when it
    // is not the first. The same service object has to see the change on its next scan, so the
    // capability may not be cached.
    _nm->mockCall(kManager, QStringLiteral("SetProperty"),
                  {_wlan1, kWireless, QStringLiteral("WirelessCapabilities"),
                   QVariant::fromValue(QDBusVariant(uint(0x1ff | kCap5GHz)))});
    QVERIFY(awaitTask(nm.scan()).supports5G);
  }

  // Joining stores a WPA2-PSK profile for the SSID and activates it on the first device; a
  // second join replaces the passphrase in the same profile.
  void joinCreatesThenReplacesTheProfile() {
    addTwoDevices();
    DeviceDiscoverManagerImpl manager(std::make_shared<NmWifiService>(_nm->bus()));
    QList<Device> connected;
    int failures = 0;
    manager.onWifiConnected = [&](const Device& d) { connected << d; };
    manager.onWifiConnectFailed = [&] { ++failures; };

    // Seen on wlan1, joined on the first device all the same.
    manager.connectFromDiscover(QStringLiteral("KAVRO_7"), QStringLiteral("pa&ss <word>"));
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, 20000);
    QCOMPARE(connected.first().name, QStringLiteral("KAVRO_7"));
    QCOMPARE(connected.first().ip, QStringLiteral("10.0.0.1"));

    auto stored = profiles("KAVRO_7");
    QCOMPARE(stored.size(), 1);
    const NmSettings s = stored.first().first;
    QCOMPARE(s.value(QStringLiteral("connection")).value(QStringLiteral("type")).toString(),
             QStringLiteral("802-11-wireless"));
    QCOMPARE(s.value(QStringLiteral("connection")).value(QStringLiteral("id")).toString(),
             QStringLiteral("KAVRO_7"));
    const QVariantMap security = s.value(QStringLiteral("802-11-wireless-security"));
    QCOMPARE(security.value(QStringLiteral("key-mgmt")).toString(), QStringLiteral("wpa-psk"));
    // The passphrase must be stored without escaping or trimming. Reading it back works because
    // the mock includes the psk in GetSettings, which NetworkManager itself leaves out.
    QCOMPARE(security.value(QStringLiteral("psk")).toString(), QStringLiteral("pa&ss <word>"));

    // Activated on the first Wi-Fi device.
    const QVariant active =
        _nm->property(kManager, QStringLiteral("org.freedesktop.NetworkManager"),
                      QStringLiteral("ActiveConnections"));
    // Stays false when no active connection belongs to the stored profile. The profile is matched
    // by its object path, and the active connection must name wlan0 as its only device.
    bool activatedOnFirst = false;
    for (const QDBusObjectPath& a : paths(active)) {
      const auto iface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
      if (_nm->property(a.path(), iface, QStringLiteral("Connection"))
              .value<QDBusObjectPath>()
              .path() != stored.first().second)
        continue;
      const auto devs = paths(_nm->property(a.path(), iface, QStringLiteral("Devices")));
      activatedOnFirst = devs.size() == 1 && devs.first().path() == _wlan0;
    }
    QVERIFY(activatedOnFirst);

    manager.connectFromDiscover(QStringLiteral("KAVRO_7"), QStringLiteral("another1"));
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 2, 20000);
    // Read again after the second join: still one profile, so the existing one was updated instead
    // of gaining a duplicate.
    stored = profiles("KAVRO_7");
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first()
                 .first.value(QStringLiteral("802-11-wireless-security"))
                 .value(QStringLiteral("psk"))
                 .toString(),
             QStringLiteral("another1"));
    QCOMPARE(failures, 0);
  }

  void currentSsidFromTheActiveAccessPoint() {
    addTwoDevices();
    NmWifiService nm(_nm->bus());
    // The mock device has no ActiveAccessPoint property yet, and that has to read as not connected
    // rather than fail.
    QVERIFY(!awaitTask(nm.currentSsid()).has_value());
    // Built from the id ap2, under which addTwoDevices() added STL_Alpha.
    const QString ap = QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/ap2");
    QDBusMessage r = _nm->mockCall(
        _wlan0, QStringLiteral("AddProperty"),
        {kWireless, QStringLiteral("ActiveAccessPoint"),
         QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(ap))))});
    QCOMPARE(r.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(awaitTask(nm.currentSsid()), std::optional<QString>(QStringLiteral("STL_Alpha")));
  }
};

TELVANE_GUILESS_TEST_MAIN(NmWifiServiceTest)
#include "nm_wifi_service_test.moc"
