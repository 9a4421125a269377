// The home shell's logic, without a window: what it asks the telescope, what it follows, when it
// offers 5 GHz, and leaving.
#include "home/home_controller.h"
#include "event/update_mobile_info.h"
#include "event/update_status_info.h"
#include "event/update_wifi_freq.h"
#include "event/update_wifi_freq_set_result.h"
#include "home/bloc/home_bloc.h"
#include "network/cmd_client.h"
#include "network/device_connection_manager.h"
#include "network/device_discover_manager.h"
#include "support/fake_cmd_client.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "util/event_bus.h"
#include "util/timings.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {
// Discovery that only answers whether the PC's Wi-Fi can use 5 GHz.
class FakeDiscovery : public DeviceDiscoverManager {
 public:
  bool fiveGHz = false;
  void startDiscover() override {}
  void stopDiscover() override {}
  void connectFromDiscover(const QString&, const QString&) override {}
  bool supports5G() const override { return fiveGHz; }
  bool isDiscovering() const override { return false; }
};

UpdateWifiFreq band(const char* mode) {
  return UpdateWifiFreq{
      WifiFreqInfo{.cmd = QStringLiteral("wifi_freq_get"), .mode = QString::fromLatin1(mode)}};
}

UpdateWifiFreqSetResult setResult(const char* status) {
  return UpdateWifiFreqSetResult{WifiFreqSetResult{.cmd = QStringLiteral("wifi_freq_set"),
                                                   .status = QString::fromLatin1(status)}};
}

// Delivers the events fired so far (the bus delivers from the event loop).
void deliver() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// One opened home shell over a recording command client and scripted discovery.
struct Fixture {
  FakeCmdClient cmd;
  FakeDiscovery discovery;
  HomeBloc bloc;
  HomeController controller{&bloc};

  explicit Fixture(std::chrono::milliseconds bandDelay = 1ms) {
    Timings t;
    t.bandRequestDelay = bandDelay;
    Timings::set(t);
    CmdClient::setInstance(&cmd);
    DeviceDiscoverManager::setInstance(&discovery);
    DeviceConnectionManager::instance().setCurrentDevice(Device::wifi(QStringLiteral("STL_A")));
  }
  ~Fixture() {
    DeviceDiscoverManager::setInstance(nullptr);
    CmdClient::setInstance(nullptr);
    DeviceConnectionManager::instance().setCurrentDevice(std::nullopt);
    EventBus::resetInstance();
    Timings::reset();
  }
  void openAndWaitForBandRequest() {
    controller.start();
    QTRY_COMPARE(cmd.wifiFreqRequests, 1);
  }
};
}  // namespace

class HomeControllerTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  // The status request goes out at once; the band request, which arms the prompt, after the
  // delay.
  void openingAsksForStatusThenBand() {
    Fixture f(50ms);
    QVERIFY(!f.controller.bandPromptArmed());
    f.controller.start();
    QCOMPARE(f.cmd.sent, QStringList{QStringLiteral("get_status")});
    QCOMPARE(f.cmd.wifiFreqRequests, 0);
    QVERIFY(!f.controller.bandPromptArmed());
    QTRY_COMPARE(f.cmd.wifiFreqRequests, 1);
    QVERIFY(f.controller.bandPromptArmed());
  }

  void bandPrompt_data() {
    QTest::addColumn<bool>("pcHas5G");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("prompts");
    QTest::newRow("2.4 GHz, PC with 5 GHz") << true << u"1"_s << true;
    QTest::newRow("2.4 GHz, PC without 5 GHz") << false << u"1"_s << false;
    QTest::newRow("already 5 GHz") << true << u"2"_s << false;
  }
  // Only the first band report after the request may prompt, and only for 2.4 GHz on a PC that
  // can use 5 GHz; a second report never prompts.
  void bandPrompt() {
    QFETCH(bool, pcHas5G);
    QFETCH(QString, mode);
    QFETCH(bool, prompts);
    Fixture f;
    f.discovery.fiveGHz = pcHas5G;
    QSignalSpy prompt(&f.controller, &HomeController::bandPromptRequested);
    f.openAndWaitForBandRequest();
    EventBus::instance().fire(
        UpdateWifiFreq{WifiFreqInfo{.cmd = QStringLiteral("wifi_freq_get"), .mode = mode}});
    deliver();
    QCOMPARE(prompt.count(), prompts ? 1 : 0);
    QVERIFY(!f.controller.bandPromptArmed());
    EventBus::instance().fire(band("1"));
    deliver();
    QCOMPARE(prompt.count(), prompts ? 1 : 0);
  }

  // A report that comes before the band request (not an answer to it) never prompts.
  void bandReportBeforeTheRequestNeverPrompts() {
    Fixture f(60s);
    f.discovery.fiveGHz = true;
    QSignalSpy prompt(&f.controller, &HomeController::bandPromptRequested);
    f.controller.start();
    EventBus::instance().fire(band("1"));
    deliver();
    QCOMPARE(prompt.count(), 0);
    QCOMPARE(f.cmd.wifiFreqRequests, 0);
  }

  // Accepting the switch asks for 5 GHz; the result is told and, on success, the band asked
  // again.
  void switchingTo5G() {
    Fixture f;
    QSignalSpy messages(&f.controller, &HomeController::messageRequested);
    f.openAndWaitForBandRequest();
    f.controller.switchTo5G();
    QCOMPARE(f.cmd.sent.last(), QStringLiteral(R"({"cmd":"wifi_freq_set","mode":"2"})"));
    EventBus::instance().fire(setResult("ok"));
    deliver();
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.last().first().toString(),
             QStringLiteral("Successfully switched WiFi frequency!"));
    QCOMPARE(f.cmd.wifiFreqRequests, 2);
    EventBus::instance().fire(setResult("fail"));
    deliver();
    QCOMPARE(messages.count(), 2);
    QCOMPARE(messages.last().first().toString(),
             QStringLiteral("Failed to switch WiFi frequency!"));
    EventBus::instance().fire(setResult("busy"));  // neither: nothing to tell
    deliver();
    QCOMPARE(messages.count(), 2);
    QCOMPARE(f.cmd.wifiFreqRequests, 2);
  }

  // Reports reach the state machine; the name shown is the device's own, else the reported one.
  void reportsAndDeviceName() {
    Fixture f;
    DeviceConnectionManager::instance().setCurrentDevice(Device::usb());
    f.controller.start();
    QCOMPARE(f.controller.currentDeviceName(), QString());
    StatusInfo status;
    status.deviceName = QStringLiteral("Scope 7");
    MobileInfo mobile;
    mobile.staSysBattery = QStringLiteral("80");
    EventBus::instance().fire(UpdateStatusInfo{status});
    EventBus::instance().fire(UpdateMobileInfo{mobile});
    QTRY_COMPARE(f.controller.currentDeviceName(), QStringLiteral("Scope 7"));
    QTRY_COMPARE(f.bloc.state().mobileInfo, std::optional<MobileInfo>(mobile));
    DeviceConnectionManager::instance().setCurrentDevice(Device::wifi(QStringLiteral("STL_B")));
    QCOMPARE(f.controller.currentDeviceName(), QStringLiteral("STL_B"));
    f.controller.selectTab(HomeTab::telescope);
    QTRY_COMPARE(f.bloc.state().tab, HomeTab::telescope);
  }

  // Leaving forgets the device, closes the channel once and stops following the reports.
  void leaving() {
    Fixture f;
    f.controller.start();
    f.controller.leave();
    QVERIFY(!DeviceConnectionManager::instance().currentDevice().has_value());
    QCOMPARE(f.cmd.disconnects, 1);
    QCOMPARE(EventBus::instance().subscriberCount<UpdateStatusInfo>(), 0);
    QCOMPARE(EventBus::instance().subscriberCount<UpdateMobileInfo>(), 0);
    StatusInfo status;
    status.deviceName = QStringLiteral("Scope 7");
    EventBus::instance().fire(UpdateStatusInfo{status});
    deliver();
    QVERIFY(!f.bloc.state().statusInfo.has_value());
  }
};

TELVANE_GUILESS_TEST_MAIN(HomeControllerTest)
#include "home_controller_test.moc"
