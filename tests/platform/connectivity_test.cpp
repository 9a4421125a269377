/*
 * Checks how network state is reduced to one ConnectivityResult and how changes of it reach
 * listeners. classify() is a pure mapping tested from a table, subscribeConnectivity() is run on a
 * FakeConnectivity, and the polling of QtConnectivity is run on a look function the test controls.
 * A subscription's first report goes through the event loop, so the tests check both that nothing
 * comes inline and that it does come later.
 */
#include "platform/qt_connectivity.h"
#include "support/fake_platform.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

using R = QNetworkInformation::Reachability;
using M = QNetworkInformation::TransportMedium;
Q_DECLARE_METATYPE(std::optional<QNetworkInformation::Reachability>)

class ConnectivityTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The rows fix the order of the decisions. Without a reachability value the guess is returned as
  // it is; Disconnected and Unknown give none even with a Wi-Fi medium; otherwise a known medium
  // wins over the guess. Reachable with an unknown medium falls back to the guess, and to ethernet
  // when the guess is none.
  void classify_data() {
    QTest::addColumn<std::optional<R>>("reachability");
    QTest::addColumn<M>("medium");
    QTest::addColumn<ConnectivityResult>("guess");
    QTest::addColumn<ConnectivityResult>("expected");
    const auto none = ConnectivityResult::none, wifi = ConnectivityResult::wifi,
               eth = ConnectivityResult::ethernet;
    QTest::newRow("offline") << std::optional(R::Disconnected) << M::WiFi << wifi << none;
    QTest::newRow("online over Wi-Fi") << std::optional(R::Online) << M::WiFi << eth << wifi;
    QTest::newRow("local network over Ethernet")
        << std::optional(R::Local) << M::Ethernet << none << eth;
    QTest::newRow("cellular") << std::optional(R::Online) << M::Cellular << eth
                              << ConnectivityResult::mobile;
    QTest::newRow("bluetooth") << std::optional(R::Site) << M::Bluetooth << eth
                               << ConnectivityResult::bluetooth;
    QTest::newRow("medium unknown, interfaces say Wi-Fi")
        << std::optional(R::Online) << M::Unknown << wifi << wifi;
    QTest::newRow("medium unknown, reachable")
        << std::optional(R::Online) << M::Unknown << none << eth;
    QTest::newRow("reachability unknown") << std::optional(R::Unknown) << M::WiFi << none << none;
    QTest::newRow("no backend") << std::optional<R>() << M::Unknown << eth << eth;
  }
  void classify() {
    QFETCH(std::optional<R>, reachability);
    QFETCH(M, medium);
    QFETCH(ConnectivityResult, guess);
    QFETCH(ConnectivityResult, expected);
    QCOMPARE(QtConnectivity::classify(reachability, medium, guess), expected);
  }

  // A subscription hears the current state first (never inline), then changes, until it is
  // dropped.
  void subscription() {
    FakeConnectivity source;
    source.state = ConnectivityResult::ethernet;
    QList<ConnectivityResult> heard;
    auto sub = subscribeConnectivity(source, [&](ConnectivityResult r) { heard << r; });
    QVERIFY(heard.isEmpty());
    QTRY_COMPARE(heard, QList<ConnectivityResult>{ConnectivityResult::ethernet});
    // Later changes arrive inside set(), so the count is checked without waiting.
    source.set(ConnectivityResult::none);
    QCOMPARE(heard.size(), 2);
    sub.reset();
    source.set(ConnectivityResult::wifi);
    QCOMPARE(heard.size(), 2);
  }

  // Without a backend the interfaces are polled: a move to another network of the same kind (new
  // addresses) is reported, a look that did not change is not.
  void pollingReportsEveryChangedLook() {
    const NetworkLook home{ConnectivityResult::wifi, {QStringLiteral("wlan0=192.168.1.20")}};
    const NetworkLook telescope{ConnectivityResult::wifi, {QStringLiteral("wlan0=10.0.0.2")}};
    NetworkLook current = home;
    int looks = 0;
    QtConnectivity source(
        [&] {
          ++looks;
          return current;
        },
        std::chrono::milliseconds(5));
    QList<ConnectivityResult> heard;
    connect(&source, &Connectivity::connectivityChanged, this,
            [&](ConnectivityResult r) { heard << r; });
    QCOMPARE(source.checkConnectivity(), ConnectivityResult::wifi);
    QTRY_VERIFY(looks >= 4);
    QVERIFY(heard.isEmpty());

    current = telescope;
    QTRY_COMPARE(heard, QList<ConnectivityResult>{ConnectivityResult::wifi});
    const int seen = looks;
    // Three further looks at the unchanged new address prove that the move is reported once and
    // not again on later looks.
    QTRY_VERIFY(looks >= seen + 3);
    QCOMPARE(heard.size(), 1);

    // A default NetworkLook has no addresses and counts as none.
    current = NetworkLook{};
    QTRY_COMPARE(heard,
                 (QList<ConnectivityResult>{ConnectivityResult::wifi, ConnectivityResult::none}));
  }

  void droppedBeforeTheFirstReport() {
    FakeConnectivity source;
    int heard = 0;
    auto sub = subscribeConnectivity(source, [&](ConnectivityResult) { ++heard; });
    sub.reset();
    // Gives the pending first report its chance to run; dropping the subscription must have
    // cancelled it.
    QCoreApplication::processEvents();
    QCOMPARE(heard, 0);
  }
};

TELVANE_GUILESS_TEST_MAIN(ConnectivityTest)
#include "connectivity_test.moc"
