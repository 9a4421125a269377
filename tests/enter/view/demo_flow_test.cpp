// The demo's way through the application, end to end, over the demo's own assembly (host/demo.h):
// the demo Wi-Fi finds "STL_DEMO", joining with the demo passphrase leads to the real command
// client talking to the simulated telescope on loopback, and the home shell opens; leaving closes
// the channel, the demo PC goes back to its home Wi-Fi, and the upgrade page lists the telescope
// by the same name. Screenshots of the walk go to $TELVANE_SCREENSHOTS when it is set.
#include "enter/view/connect_button.h"
#include "enter/view/device_column_view.h"
#include "enter/view/device_marker.h"
#include "enter/view/enter_page.h"
#include "enter/view/wifi_radar_view.h"
#include "home/view/home_view.h"
#include "host/demo.h"
#include "network/cmd_client_impl.h"
#include "network/dev_info_cache.h"
#include "platform/demo_connectivity.h"
#include "platform/demo_wifi_service.h"
#include "platform/native_network_interface_info.h"
#include "sim/simulator.h"
#include "support/app_fixture.h"
#include "support/media_ui.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "support/ui_steps.h"
#include "telescope_home/view/telescope_home_page.h"
#include "upgrade/view/upgrade_page.h"
#include "upgrade/view/upgrade_view.h"
#include "util/event_bus.h"
#include "util/preferences.h"
#include "util/timings.h"
#include "widget/dialog_button.h"
#include "widget/dialog_layer.h"
#include "widget/error_notification.h"
#include "widget/loading_veil.h"
#include "widget/tap_icon.h"
#include "widget/unified_text_field.h"

#include <QTest>

class DemoFlowTest : public QObject {
  Q_OBJECT
  std::unique_ptr<Demo> _demo;

  void passphrase(const QString& text) {
    MainWindow* w = MainWindow::current();
    EnterPage* page = w->findChild<EnterPage*>();
    QTRY_VERIFY(page->radarView()->marker(QStringLiteral("STL_DEMO")));
    QCOMPARE(page->radarView()->markers().size(), 1);  // the other networks are not telescopes
    joinFromMarker(page, QStringLiteral("STL_DEMO"), text);
  }

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }
  void init() {
    Timings t;
    t.discoveryPeriod = std::chrono::milliseconds(20);
    t.joinDelay = std::chrono::milliseconds(5);
    Timings::set(t);
    Preferences::instance().remove(DevInfoCache::key());
    // The demo points every endpoint at its simulator before any screen or client exists.
    _demo = std::make_unique<Demo>();
    QString error;
    QVERIFY2(_demo->start(&error), qPrintable(error));
    PlatformServices::install(_demo->services());
    DeviceDiscoverManager::resetInstance();
    CmdClient::setInstance(nullptr);
    CmdClientImpl::resetShared();
  }
  void cleanup() {
    CmdClient::instance().disconnect();
    CmdClientImpl::resetShared();
    DeviceDiscoverManager::resetInstance();
    PlatformServices::install({});
    EventBus::resetInstance();
    _demo.reset();
    Endpoints::setOverride({});
    Timings::reset();
  }

  // The walk of a new user who follows the README: connect, look around, leave, open the upgrade
  // page. The telescope has one name on every screen.
  void joinLeaveAndReachTheUpgradePage() {
    using media_ui::screenshot;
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
      for (const QString& m : _demo->simulator()->command().received())
        if (m.trimmed() == QLatin1String("get_status")) return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(askedForStatus(), 20000);
    auto* telescope = window->findChild<TelescopeHomeView*>();
    QVERIFY(telescope);
    QTRY_COMPARE_WITH_TIMEOUT(telescope->shownName(), QStringLiteral("STL_DEMO"), 20000);
    screenshot(window.get(), QStringLiteral("demo_home"));

    tap(home->leaveControl());
    QCOMPARE(window->navigator()->routeNames(), QStringList{routes::enter});
    QVERIFY(!CmdClient::instance().isConnected());
    // The demo PC is back on its home Wi-Fi: the radar, with the telescope and the upgrade
    // symbol.
    EnterPage* page = window->findChild<EnterPage*>();
    QTRY_COMPARE_WITH_TIMEOUT(page->currentScreen(), static_cast<QWidget*>(page->radarView()),
                              20000);
    QTRY_VERIFY(page->radarView()->marker(QStringLiteral("STL_DEMO")));
    QTRY_COMPARE(page->radarView()->networkLabel(), QStringLiteral("Current network: DemoHome"));
    QVERIFY(page->upgradeSymbol()->isVisible());
    screenshot(window.get(), QStringLiteral("demo_radar_after_leaving"));

    tap(page->upgradeSymbol());
    QCOMPARE(window->navigator()->currentRouteName(), routes::upgrade);
    UpgradeView* upgrade = window->findChild<UpgradePage*>()->view();
    QCOMPARE(upgrade->updateButtons().size(), 1);
    QCOMPARE(upgrade->updateButtons().first()->accessibleDescription(), QStringLiteral("STL_DEMO"));
    QTRY_VERIFY(!upgrade->veil()->isActive());
    screenshot(window.get(), QStringLiteral("demo_upgrade_page"));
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

TELVANE_TEST_MAIN(DemoFlowTest)
#include "demo_flow_test.moc"
