/*
 * Drives the enter screen's bloc with lists of events and compares the resulting state and the
 * number of change signals, then checks the device model and the URLs built from the current
 * device. The bloc tests are table driven, and each row gets a new bloc. The URL test works on
 * process-wide state, the connection manager and the endpoint override, so it sets both explicitly
 * and clears them at the end.
 */
#include "enter/bloc/enter_bloc.h"
#include "model/device.h"
#include "network/device_connection_manager.h"
#include "network/endpoints.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

// The declarations let these types travel through QVariant, which is how QFETCH hands table cells
// to a test.
Q_DECLARE_METATYPE(EnterState)
Q_DECLARE_METATYPE(QList<EnterEvent>)

namespace {
Device dev(const char* name, const char* ip = "10.0.0.1") {
  return Device{.name = QString::fromLatin1(name), .ip = QString::fromLatin1(ip)};
}
}  // namespace

class EnterBlocTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void events_data() {
    QTest::addColumn<QList<EnterEvent>>("events");
    QTest::addColumn<EnterState>("expected");
    QTest::addColumn<int>("emitted");

    const auto wlan = std::optional<QString>(QStringLiteral("HomeNet"));
    QTest::newRow("network changed")
        << QList<EnterEvent>{EnterNetworkChanged{wlan, NetworkType::wifi}}
        << EnterState{.networkName = wlan} << 1;
    // A report without a name changes the type but leaves the last known name in place. Both
    // events alter the state, so two signals are expected.
    QTest::newRow("loss keeps the name")
        << QList<EnterEvent>{EnterNetworkChanged{wlan, NetworkType::ethernet},
                             EnterNetworkChanged{std::nullopt, NetworkType::none}}
        << EnterState{.networkName = wlan, .networkType = NetworkType::none} << 2;
    QTest::newRow("connected to telescope Wi-Fi")
        << QList<EnterEvent>{EnterDeviceConnectedChanged{true}}
        << EnterState{.isDeviceConnected = true} << 1;
    // The final state equals the initial one, so only the signal count shows that both events took
    // effect.
    QTest::newRow("usb on and off")
        << QList<EnterEvent>{EnterUSBChanged{true}, EnterUSBChanged{false}} << EnterState{} << 2;
    QTest::newRow("connecting") << QList<EnterEvent>{EnterDeviceConnectStatusChanged{
                                       enter::DeviceConnectStatus::connecting}}
                                << EnterState{.deviceConnectStatus =
                                                  enter::DeviceConnectStatus::connecting}
                                << 1;
    // The first STL_A and STL_B each emit once. The repeated STL_A is dropped although its address
    // differs, because the name alone decides, which gives 2 signals for 3 events.
    QTest::newRow("same SSID twice is listed once, second emits nothing")
        << QList<EnterEvent>{EnterFindMobile{dev("STL_A")},
                             EnterFindMobile{dev("STL_A", "10.0.0.2")},
                             EnterFindMobile{dev("STL_B")}}
        << EnterState{.devices = {dev("STL_A"), dev("STL_B")}} << 2;
    QTest::newRow("clear, then the next is first")
        << QList<EnterEvent>{EnterFindMobile{dev("STL_A")}, EnterClearFindMobiles{},
                             EnterFindMobile{dev("STL_B")}}
        << EnterState{.devices = {dev("STL_B")}} << 3;
    QTest::newRow("clearing an empty list emits nothing")
        << QList<EnterEvent>{EnterClearFindMobiles{}} << EnterState{} << 0;
  }

  void events() {
    QFETCH(QList<EnterEvent>, events);
    QFETCH(EnterState, expected);
    QFETCH(int, emitted);
    // The spy is attached before the first event, and state and count are read right after the
    // loop without running an event loop, so the bloc must handle each event inside add().
    EnterBloc bloc;
    QSignalSpy spy(&bloc, &BlocBase::stateChanged);
    for (const auto& e : events) bloc.add(e);
    QVERIFY(bloc.state() == expected);
    QCOMPARE(spy.count(), emitted);
  }

  void deviceEqualityAndJson() {
    // Equality looks at the name and ignores the address. A USB device has an empty name, so it
    // equals any other unnamed device, whatever its address.
    QVERIFY(dev("STL_X", "10.0.0.1") == dev("STL_X", "192.168.88.1"));
    QVERIFY(!(dev("STL_X") == dev("STL_Y")));
    QVERIFY((Device::usb() == Device{.name = {}, .ip = QStringLiteral("1.2.3.4")}));
    QCOMPARE(
        QString::fromStdString(Device::wifi(QStringLiteral("STL_1")).toJson().dump()),
        QStringLiteral(
            R"({"name":"STL_1","ip":"10.0.0.1","platform":1,"deviceName":"","resolution_preview":[]})"));
    // The fields are compared one by one, since device equality would not notice a lost address.
    const Device back = Device::fromJson(Device::usb().toJson());
    QCOMPARE(back.ip, QStringLiteral("192.168.88.1"));
    QCOMPARE(back.name, QString());
  }

  void rootUrl() {
    Endpoints::clearOverride();
    auto& m = DeviceConnectionManager::instance();
    // With no current device the URL falls back to the telescope's Wi-Fi address. The same
    // fallback must return after a USB device has been set and cleared.
    m.setCurrentDevice(std::nullopt);
    QCOMPARE(m.rootURL(), QStringLiteral("http://10.0.0.1/fm.cgi"));
    m.setCurrentDevice(Device::usb());
    QCOMPARE(m.rootURL(), QStringLiteral("http://192.168.88.1/fm.cgi"));
    m.setCurrentDevice(Device::wifi(QStringLiteral("STL_1")));
    QCOMPARE(m.rootURL(), QStringLiteral("http://10.0.0.1/fm.cgi"));
    m.setCurrentDevice(std::nullopt);  // leaving the home shell
    QCOMPARE(m.rootURL(), QStringLiteral("http://10.0.0.1/fm.cgi"));

    // The override replaces host and port only when building the URL.
    Endpoints::setOverride(
        EndpointOverride{.host = QStringLiteral("127.0.0.1"), .cmdPort = 4001, .httpPort = 4002});
    m.setCurrentDevice(Device::usb());
    // The stored device keeps its own address while the override is active, so code that reads the
    // address still sees a USB device.
    QCOMPARE(m.currentDevice()->ip, QStringLiteral("192.168.88.1"));
    QCOMPARE(m.rootURL(), QStringLiteral("http://127.0.0.1:4002/fm.cgi"));
    QCOMPARE(Endpoints::commandUrl(m.currentDevice()->ip), QStringLiteral("ws://127.0.0.1:4001"));
    Endpoints::clearOverride();
    QCOMPARE(Endpoints::commandUrl(QStringLiteral("10.0.0.1")),
             QStringLiteral("ws://10.0.0.1:19998"));
    // The manager is shared by the whole process, so the device set here must not remain for later
    // code.
    m.setCurrentDevice(std::nullopt);
  }
};

TELVANE_GUILESS_TEST_MAIN(EnterBlocTest)
#include "enter_bloc_test.moc"
