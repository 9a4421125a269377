/*
 * Checks which SSIDs count as a telescope, how SSID bytes become text, and how discovery and
 * joining behave over time. The two static rules run from data tables. The other tests give a
 * DeviceDiscoverManagerImpl a scripted FakeWifiService, or none, and watch the manager's
 * callbacks, isDiscovering() and passCount(). Passes and joins run from timers, so results are
 * awaited with the QTRY macros, under the short Timings that init() sets before a manager exists.
 */
#include "network/device_discover_manager.h"
#include "support/fake_platform.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "util/timings.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {
Timings fast() {
  Timings t;
  t.discoveryPeriod = std::chrono::milliseconds(5);
  t.joinDelay = std::chrono::milliseconds(5);
  return t;
}
}  // namespace

class DeviceDiscoverManagerTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }
  // Undone in cleanup(), because Timings::set() is static and the short delays would otherwise
  // last beyond the test.
  void init() { Timings::set(fast()); }
  void cleanup() { Timings::reset(); }

  // The rule is a case-sensitive prefix test: STL_, KAVRO_ and vela are accepted, and nothing has
  // to follow them. The underscore belongs to the first two, so STL and STL-1 fail, while vela
  // needs none.
  void telescopeRule_data() {
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<bool>("telescope");
    QTest::newRow("STL_") << QStringLiteral("STL_1234") << true;
    QTest::newRow("STL_ alone") << QStringLiteral("STL_") << true;
    QTest::newRow("KAVRO_") << QStringLiteral("KAVRO_9") << true;
    QTest::newRow("vela + anything") << QStringLiteral("velaXYZ") << true;
    QTest::newRow("vela alone") << QStringLiteral("vela") << true;
    QTest::newRow("STL without underscore") << QStringLiteral("STL") << false;
    QTest::newRow("STL- is not STL_") << QStringLiteral("STL-1") << false;
    QTest::newRow("case matters") << QStringLiteral("stl_1") << false;
    QTest::newRow("Vela") << QStringLiteral("Vela") << false;
    QTest::newRow("KAVRO without underscore") << QStringLiteral("KAVRO") << false;
    QTest::newRow("prefix in the middle") << QStringLiteral("MySTL_") << false;
    QTest::newRow("empty") << QString() << false;
  }
  void telescopeRule() {
    QFETCH(QString, ssid);
    QFETCH(bool, telescope);
    QCOMPARE(DeviceDiscoverManager::isValidTelescope(ssid), telescope);
  }

  // An empty SSID and a failed decoding are different results: no bytes give an empty text,
  // malformed bytes give no value at all. For example, e2 82 opens a three-byte UTF-8 sequence
  // whose last byte is absent, so the whole SSID is rejected rather than shortened to STL_.
  void ssidDecoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << true << QString();
    QTest::newRow("ascii") << QByteArray("STL_1") << true << QStringLiteral("STL_1");
    QTest::newRow("utf-8") << QByteArray("vela\xc3\xa9") << true << QStringLiteral("vela\u00e9");
    QTest::newRow("invalid byte") << QByteArray("STL_\xff") << false << QString();
    QTest::newRow("cut sequence at the end") << QByteArray("STL_\xe2\x82") << false << QString();
  }
  void ssidDecoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(QString, text);
    const auto decoded = DeviceDiscoverManager::convertWifiName(bytes);
    QCOMPARE(decoded.has_value(), valid);
    if (valid) QCOMPARE(*decoded, text);
  }

  // Two telescopes in range: one pass reports both (skipping the others) and discovery stops;
  // a later start finds them again.
  void onePassReportsAllThenStops() {
    auto wifi = std::make_shared<FakeWifiService>();
    wifi->setSsids({QStringLiteral("HomeNet"), QStringLiteral("STL_A"), QStringLiteral("STL")});
    // Appended as bytes, since 0xff cannot come out of encoding a QString as UTF-8. Of the five
    // SSIDs only STL_A and vela2 pass both the decoding and the prefix rule.
    wifi->pass.ssids << QByteArray("STL_\xff") << QByteArray("vela2");
    DeviceDiscoverManagerImpl m(wifi);
    QStringList found;
    m.onDeviceFound = [&](const Device& d) {
      QCOMPARE(d.ip, QStringLiteral("10.0.0.1"));
      found << d.name;
    };
    QVERIFY(!m.isDiscovering());
    m.startDiscover();
    QVERIFY(m.isDiscovering());
    QCOMPARE(m.passCount(), 0);  // the first pass waits one period
    QTRY_COMPARE(found, (QStringList{QStringLiteral("STL_A"), QStringLiteral("vela2")}));
    QVERIFY(!m.isDiscovering());
    // A count of one proves that both names came from the same scan, so the first find did not cut
    // the pass short.
    QCOMPARE(m.passCount(), 1);

    found.clear();
    m.startDiscover();
    QTRY_COMPARE(found.size(), 2);
    // The count goes on across restarts: one pass from the first run plus one from this run.
    QCOMPARE(m.passCount(), 2);
    QVERIFY(!m.isDiscovering());
  }

  // Without any telescope (or any Wi-Fi) passes keep running, and report nothing.
  void passesContinueUntilAFind() {
    auto wifi = std::make_shared<FakeWifiService>();
    DeviceDiscoverManagerImpl m(wifi);
    int found = 0;
    m.onDeviceFound = [&](const Device&) { ++found; };
    m.startDiscover();
    QTRY_VERIFY(m.passCount() >= 3);
    QCOMPARE(found, 0);
    QVERIFY(m.isDiscovering());
    wifi->setSsids({QStringLiteral("KAVRO_1")});
    QTRY_COMPARE(found, 1);
    QVERIFY(!m.isDiscovering());
    m.stopDiscover();
  }

  // A scan that fails is logged and does not stop discovery: the next tick scans again.
  void aFailedScanDoesNotStopDiscovery() {
    auto wifi = std::make_shared<FakeWifiService>();
    wifi->setSsids({QStringLiteral("STL_A")});
    wifi->failingScans = 1;
    DeviceDiscoverManagerImpl m(wifi);
    int found = 0;
    m.onDeviceFound = [&](const Device&) { ++found; };
    // Has to be registered before the pass runs; the test also fails if the warning never appears.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("discoverPass failed: scan failed")));
    m.startDiscover();
    QTRY_COMPARE(found, 1);
    // The failed scan counts too: one that failed, one that found STL_A.
    QCOMPARE(wifi->scanCount, 2);
  }

  // Stop then start at once: exactly one discovery runs, and a pass still reading when
  // discovery stopped reports nothing.
  void restartLeavesOneDiscovery() {
    auto wifi = std::make_shared<FakeWifiService>();
    wifi->setSsids({QStringLiteral("STL_A")});
    // Holding scans keeps the first pass suspended across the stop and the restart, which is the
    // overlap under test.
    wifi->holdScans = true;
    DeviceDiscoverManagerImpl m(wifi);
    int found = 0;
    m.onDeviceFound = [&](const Device&) { ++found; };
    m.startDiscover();
    QTRY_COMPARE(wifi->scanCount, 1);  // a pass is now waiting for the system
    m.stopDiscover();
    m.startDiscover();
    QTRY_COMPARE(wifi->scanCount, 2);  // the new discovery's first pass
    QCOMPARE(m.findChildren<QTimer*>().size(), 1);
    wifi->release();  // both passes end; only the new one may report
    QTRY_COMPARE(found, 1);
    QVERIFY(!m.isDiscovering());
  }

  void stopEndsPasses() {
    auto wifi = std::make_shared<FakeWifiService>();
    DeviceDiscoverManagerImpl m(wifi);
    m.startDiscover();
    QTRY_VERIFY(m.passCount() >= 1);
    m.stopDiscover();
    QVERIFY(!m.isDiscovering());
    // The timer child need not vanish inside stopDiscover() itself, so its removal is awaited.
    QTRY_VERIFY(m.findChildren<QTimer*>().isEmpty());
  }

  // Once a pass has reported 5 GHz support, the manager keeps the answer even when later passes
  // deny it.
  void supports5GIsSticky() {
    auto wifi = std::make_shared<FakeWifiService>();
    DeviceDiscoverManagerImpl m(wifi);
    m.startDiscover();
    QTRY_VERIFY(m.passCount() >= 1);
    QVERIFY(!m.supports5G());
    wifi->pass.supports5G = true;
    const int seen = m.passCount();
    QTRY_VERIFY(m.supports5G());
    QVERIFY(m.passCount() > seen);
    wifi->pass.supports5G = false;
    const int later = m.passCount();
    // One pass may already have been under way when the flag was cleared, so two more are awaited:
    // with later at 4, the count must reach 6.
    QTRY_VERIFY(m.passCount() > later + 1);
    QVERIFY(m.supports5G());
    m.stopDiscover();
  }

  void joining_data() {
    QTest::addColumn<bool>("accepted");
    QTest::newRow("profile stored") << true;
    QTest::newRow("profile refused") << false;
  }
  void joining() {
    QFETCH(bool, accepted);
    auto wifi = std::make_shared<FakeWifiService>();
    wifi->joinResult = accepted;
    DeviceDiscoverManagerImpl m(wifi);
    std::optional<Device> connected;
    int failures = 0;
    m.onWifiConnected = [&](const Device& d) { connected = d; };
    m.onWifiConnectFailed = [&] { ++failures; };
    // The leading blanks and the markup characters must reach join() unchanged, neither trimmed
    // nor escaped.
    m.connectFromDiscover(QStringLiteral("STL_A"), QStringLiteral("  s3cret&<"));
    QVERIFY(wifi->joins.isEmpty());  // after the join delay, never inline
    QTRY_COMPARE(wifi->joins.size(), 1);
    QCOMPARE(wifi->joins.first().first, QStringLiteral("STL_A"));
    QCOMPARE(wifi->joins.first().second, QStringLiteral("  s3cret&<"));
    if (accepted) {
      QTRY_VERIFY(connected.has_value());
      QCOMPARE(connected->name, QStringLiteral("STL_A"));
      QCOMPARE(connected->ip, QStringLiteral("10.0.0.1"));
      QCOMPARE(failures, 0);
    } else {
      QTRY_COMPARE(failures, 1);
      QVERIFY(!connected);
    }
  }

  // No Wi-Fi at all: passes do nothing, joining fails.
  void withoutWifiService() {
    DeviceDiscoverManagerImpl m(nullptr);
    int found = 0, failures = 0;
    m.onDeviceFound = [&](const Device&) { ++found; };
    m.onWifiConnectFailed = [&] { ++failures; };
    m.startDiscover();
    m.connectFromDiscover(QStringLiteral("STL_A"), QStringLiteral("12345678"));
    QTRY_COMPARE(failures, 1);
    QCOMPARE(found, 0);
    // Discovery stays on without a service, since nothing was found and nobody stopped it.
    QVERIFY(m.isDiscovering());
  }
};

TELVANE_GUILESS_TEST_MAIN(DeviceDiscoverManagerTest)
#include "device_discover_manager_test.moc"
