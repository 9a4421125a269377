// The demo's way through the application, end to end: the demo Wi-Fi finds "STL_DEMO", joining
// with the demo passphrase leads to the real command client talking to the simulated telescope
// on loopback, and the home shell opens; leaving closes the channel.
#include "enter/view/connect_button.h"
#include "enter/view/device_column_view.h"
#include "enter/view/device_marker.h"
#include "enter/view/enter_page.h"
#include "enter/view/wifi_radar_view.h"
#include "enter/widget/tap_icon.h"
#include "home/view/home_view.h"
#include "network/cmd_client_impl.h"
#include "platform/demo_connectivity.h"
#include "platform/demo_wifi_service.h"
#include "platform/native_network_interface_info.h"
#include "sim/simulator.h"
#include "support/app_fixture.h"
#include "support/sim_endpoints.h"
#include "support/test_env.h"
#include "support/ui_steps.h"
#include "util/event_bus.h"
#include "util/timings.h"
#include "widget/dialog_button.h"
#include "widget/dialog_layer.h"
#include "widget/error_notification.h"
#include "widget/unified_text_field.h"

#include <QTest>

class DemoFlowTest : public QObject {
  Q_OBJECT
  std::unique_ptr<Simulator> _sim;

  void install() {
    PlatformServices::install(demoPlatformServices());
    DeviceDiscoverManager::resetInstance();
  }

  void passphrase(const QString& text) {
    MainWindow* w = MainWindow::current();
    EnterPage* page = w->findChild<EnterPage*>();
    QTRY_VERIFY(page->radarView()->marker(QStringLiteral("STL_DEMO")));
    QCOMPARE(page->radarView()->markers().size(), 1);  // the other networks are not telescopes
    joinFromMarker(page, QStringLiteral("STL_DEMO"), text);
  }

 private Q_SLOTS:
  void initTestCase() {
    useTestEnvironment();
    _sim = std::make_unique<Simulator>();
    QVERIFY(_sim->start());
  }
  void init() {
    Timings t;
    t.discoveryPeriod = std::chrono::milliseconds(20);
    t.joinDelay = std::chrono::milliseconds(5);
    Timings::set(t);
    pointEndpointsAt(*_sim);  // before any screen or client exists
    install();
    CmdClient::setInstance(nullptr);
    CmdClientImpl::resetShared();
  }
  void cleanup() {
    CmdClient::instance().disconnect();
    CmdClientImpl::resetShared();
    DeviceDiscoverManager::resetInstance();
    PlatformServices::install({});
    EventBus::resetInstance();
    Timings::reset();
  }
  void cleanupTestCase() { _sim.reset(); }

  void joinWithTheDemoPassphraseOpensTheHomeShell() {
    App app;
    const std::unique_ptr<MainWindow> window = app.buildWindow();
    window->resize(MainWindow::kMinWidth, MainWindow::kMinHeight);
    window->show();
    passphrase(QString::fromLatin1(DemoWifiService::kPassphrase));
    QTRY_COMPARE_WITH_TIMEOUT(window->navigator()->currentRouteName(), routes::home, 20000);
    QVERIFY(CmdClient::instance().isConnected());
    HomeView* home = window->findChild<HomeView*>();
    QCOMPARE(home->shownDeviceName(), QStringLiteral("STL_DEMO"));
    const auto askedForStatus = [this] {
      for (const QString& m : _sim->command().received())
        if (m.trimmed() == QLatin1String("get_status")) return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(askedForStatus(), 20000);

    tap(home->leaveControl());
    QCOMPARE(window->navigator()->routeNames(), QStringList{routes::enter});
    QVERIFY(!CmdClient::instance().isConnected());
    // The demo PC is now on the telescope's network.
    EnterPage* page = window->findChild<EnterPage*>();
    QTRY_COMPARE(page->currentScreen(), static_cast<QWidget*>(page->telescopeNetworkView()));
  }

  void wrongPassphraseFails() {
    App app;
    const std::unique_ptr<MainWindow> window = app.buildWindow();
    window->resize(MainWindow::kMinWidth, MainWindow::kMinHeight);
    window->show();
    passphrase(QStringLiteral("wrong-one"));
    QTRY_COMPARE(window->navigator()->routeNames(), QStringList{routes::enter});
    QVERIFY(!ErrorNotification::currentText(window.get()).isEmpty());
    QVERIFY(!CmdClient::instance().isConnected());
  }
};

QTEST_MAIN(DemoFlowTest)
#include "demo_flow_test.moc"
