/*
 * Drives the home shell inside a whole application window and checks what the user sees next to
 * what is sent to the telescope. A test sets shortened timings, builds an AppFixture and pushes
 * the home route through openHome; then it taps controls, sends keys or fires telescope reports on
 * the EventBus. Results are read back from the widgets, the dialog layer and the commands recorded
 * in f.cmd. The timings, the event bus and the current device are process-wide, so they outlive a
 * single fixture.
 */
#include "home/view/home_view.h"
#include "enter/view/device_marker.h"
#include "enter/view/enter_page.h"
#include "enter/view/wifi_radar_view.h"
#include "event/update_status_info.h"
#include "event/update_wifi_freq.h"
#include "event/update_wifi_freq_set_result.h"
#include "home/bloc/home_bloc.h"
#include "home/view/home_bloc_provider_view.h"
#include "home/view/home_page.h"
#include "repository/scopelink_client.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "support/ui_steps.h"
#include "toolbox_home/view/toolbox_flow.h"
#include "util/event_bus.h"
#include "util/keyboard_state_manager.h"
#include "util/timings.h"
#include "widget/about_app_dialog_builder.h"
#include "widget/confirm_dialog_builder.h"
#include "widget/dialog_button.h"
#include "widget/dialog_layer.h"
#include "widget/snack_bar.h"
#include "widget/tap_icon.h"

#include <QDir>
#include <QLabel>
#include <QTest>

namespace {
// Shortens only the two waits these tests depend on, so the QTRY checks finish quickly; the other
// timings keep their defaults. A test that must stay ahead of the band request passes a long delay
// instead.
Timings fast(std::chrono::milliseconds bandDelay = std::chrono::milliseconds(5)) {
  Timings t;
  t.discoveryPeriod = std::chrono::milliseconds(10);
  t.bandRequestDelay = bandDelay;
  return t;
}

// The telescope's answer to a band query; mode "1" stands for 2.4 GHz, and "2" is what the shell
// sends to ask for 5 GHz.
UpdateWifiFreq bandHomeView(const char* mode) {
  return UpdateWifiFreq{
      WifiFreqInfo{.cmd = QStringLiteral("wifi_freq_get"), .mode = QString::fromLatin1(mode)}};
}

// Opens the home shell for `device` the way the enter page does after a direct connection.
HomeView* openHome(AppFixture& f, const Device& device) {
  // Set before the push, so the device is already current when the home route creates its view.
  DeviceConnectionManager::instance().setCurrentDevice(device);
  f.nav()->push(routes::home);
  return f.find<HomeView>();
}
}  // namespace

class HomeViewTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }
  // Runs after every test and every data row, also when a check failed and returned early. The
  // test's local AppFixture is gone by then, so no view of it is left when the bus is replaced.
  void cleanup() {
    Timings::reset();
    EventBus::resetInstance();
  }

  // Opening: Pictures first, "get_status" at once, the bandHomeView request after the delay; the
  // file service root is the chosen telescope's.
  void opensOnPicturesAndAsksForStatus() {
    Timings::set(fast());
    AppFixture f;
    f.build();
    HomeView* home = openHome(f, Device::wifi(QStringLiteral("STL_A")));
    QVERIFY(home);
    QCOMPARE(home->currentPage(), 0);
    QVERIFY(home->tabEntry(HomeTab::image)->isSelected());
    QVERIFY(!home->tabEntry(HomeTab::video)->isSelected());
    // Compared without waiting: the request has to be out, exactly once, by the time openHome
    // returns.
    QCOMPARE(f.cmd.sent, QStringList{QStringLiteral("get_status")});
    // The shell and the telescope tab's owner each ask once.
    QTRY_COMPARE(f.cmd.wifiFreqRequests, 2);
    QCOMPARE(home->shownDeviceName(), QStringLiteral("STL_A"));
    // The root is the loopback override in force during the tests; leavingReturnsToTheEnterPage
    // shows what it becomes once the override is cleared.
    QCOMPARE(f.find<HomePage>()->client()->rootURL(), QStringLiteral("http://127.0.0.1:1/fm.cgi"));

    tap(home->tabEntry(HomeTab::toolbox));
    QCOMPARE(home->currentPage(), 2);
    // The tap has to reach the bloc's state as well as the visible page, since the two could drift
    // apart.
    QCOMPARE(f.find<HomeBlocProviderView>()->bloc()->state().tab, HomeTab::toolbox);
    QVERIFY(home->tabEntry(HomeTab::toolbox)->isSelected());
    QVERIFY(!home->tabEntry(HomeTab::image)->isSelected());
    QVERIFY(qobject_cast<ToolboxFlow*>(home->page(HomeTab::toolbox)));
  }

  // Leaving: the device is cleared, the channel closed by the user, and the enter page is back
  // with its list of found telescopes.
  void leavingReturnsToTheEnterPage() {
    Timings::set(fast());
    AppFixture f;
    f.wifi->setSsids({QStringLiteral("STL_A")});
    f.build();
    EnterPage* enter = f.find<EnterPage>();
    QTRY_COMPARE(enter->radarView()->markers().size(), 1);
    // Remembered to show that leaving uncovers the same enter page: the pointer is used again
    // afterwards, and the marker must not have been placed anew.
    const QPoint place = enter->radarView()->marker(QStringLiteral("STL_A"))->pos();
    HomeView* home = openHome(f, Device::wifi(QStringLiteral("STL_A")));
    tap(home->leaveControl());
    QCOMPARE(f.routes(), QStringList{routes::enter});
    QVERIFY(!DeviceConnectionManager::instance().currentDevice().has_value());
    QCOMPARE(DeviceConnectionManager::instance().rootURL(),
             QStringLiteral("http://127.0.0.1:1/fm.cgi"));
    QCOMPARE(f.cmd.disconnects, 1);
    QCOMPARE(enter->radarView()->markers().size(), 1);
    QCOMPARE(enter->radarView()->marker(QStringLiteral("STL_A"))->pos(), place);
    // While the override is set it decides the root even with no device chosen. Clearing it
    // reveals the default used when there is no current device.
    Endpoints::clearOverride();
    QCOMPARE(DeviceConnectionManager::instance().rootURL(),
             QStringLiteral("http://10.0.0.1/fm.cgi"));
  }

  // The name: the device's own, else the name the telescope reports, else nothing.
  void deviceNameRule() {
    Timings::set(fast());
    AppFixture f;
    f.build();
    // A USB device brings no name of its own, so the label stays empty until a status report
    // supplies one.
    HomeView* home = openHome(f, Device::usb());
    QCOMPARE(home->shownDeviceName(), QString());
    StatusInfo info;
    info.deviceName = QStringLiteral("Scope 7");
    EventBus::instance().fire(UpdateStatusInfo{info});
    QTRY_COMPARE(home->shownDeviceName(), QStringLiteral("Scope 7"));
  }

  // A name longer than the rail's 80 px label is cut with an ellipsis instead of clipped; the
  // whole name is its tooltip and its accessible name.
  void longDeviceNameIsElided() {
    Timings::set(fast());
    AppFixture f;
    f.build();
    // 31 characters in 80 px would leave under 3 px each, so the name cannot fit at a readable
    // font size.
    const QString name = QStringLiteral("STL_OBSERVATORY_NORTH_DOME_0042");
    HomeView* home = openHome(f, Device::wifi(name));
    auto* label = home->findChild<QLabel*>(QStringLiteral("DeviceName"));
    QVERIFY(label);
    QTRY_VERIFY(label->isVisible());
    QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
             qPrintable(label->text()));
    // The width check alone would also pass for an empty label; the ellipsis shows that the name
    // was really shortened.
    QVERIFY(label->text().contains(QChar(0x2026)));
    QCOMPARE(label->toolTip(), name);
    QCOMPARE(label->accessibleName(), name);
    QCOMPARE(home->getCurrentDeviceName(), name);

    // The telescope tab's column shows the name the telescope reports, cut the same way.
    StatusInfo info;
    // Longer than the device's own name, so the tooltip check below fails if the tab shows that
    // name instead of the reported one.
    info.deviceName = name + QStringLiteral("_WITH_A_LONGER_REPORTED_NAME_TOO");
    EventBus::instance().fire(UpdateStatusInfo{info});
    tap(home->tabEntry(HomeTab::telescope));
    auto* tabName =
        home->page(HomeTab::telescope)->findChild<QLabel*>(QStringLiteral("TelescopeName"));
    QVERIFY(tabName);
    // Two things are awaited: the tab switch makes the label visible, and the bus delivers the
    // report later from the event loop.
    QTRY_VERIFY(tabName->isVisible() && tabName->toolTip() == info.deviceName);
    QVERIFY(tabName->fontMetrics().horizontalAdvance(tabName->text()) <=
            tabName->contentsRect().width());
    QVERIFY(tabName->accessibleName().endsWith(info.deviceName));
    // A picture is saved only when the variable names a directory, which is created if missing.
    if (const QString dir = qEnvironmentVariable("TELVANE_SCREENSHOT_DIR"); !dir.isEmpty()) {
      QDir().mkpath(dir);
      home->window()->grab().save(dir + QStringLiteral("/home_long_telescope_name.png"));
    }
  }

  // Both rows get the same 2.4 GHz report, so only the PC's ability decides the outcome.
  void bandPrompt_data() {
    QTest::addColumn<bool>("supports5G");
    QTest::addColumn<bool>("prompts");
    QTest::newRow("PC with 5 GHz") << true << true;
    QTest::newRow("PC without 5 GHz") << false << false;
  }
  // Only the first bandHomeView report after opening, only for 2.4 GHz, only when the PC has 5 GHz.
  void bandPrompt() {
    QFETCH(bool, supports5G);
    QFETCH(bool, prompts);
    Timings::set(fast());
    AppFixture f;
    f.wifi->pass.supports5G = supports5G;
    f.wifi->setSsids({QStringLiteral("STL_A")});
    f.build();
    // Waits for a scan rather than for supports5G(), which in the "without" row could not tell
    // "no" from "not known yet".
    QTRY_VERIFY(f.wifi->scanCount >= 1);
    HomeView* home = openHome(f, Device::wifi(QStringLiteral("STL_A")));
    // The prompt is armed by the delayed band request; a report fired earlier would not count as
    // its answer.
    QTRY_VERIFY(home->bandPromptArmed());
    EventBus::instance().fire(bandHomeView("1"));
    // Disarming shows that the report was handled, so the dialog count can be read at once, even
    // in the row where no dialog appears.
    QTRY_VERIFY(!home->bandPromptArmed());
    QCOMPARE(f.window->dialogLayer()->count(), prompts ? 1 : 0);
    EventBus::instance().fire(bandHomeView("1"));  // a second report never prompts
    QCoreApplication::processEvents();
    QCOMPARE(f.window->dialogLayer()->count(), prompts ? 1 : 0);
    if (!prompts) return;
    auto* prompt = qobject_cast<ConfirmDialog*>(f.window->dialogLayer()->topDialog());
    QVERIFY(prompt);
    QCOMPARE(
        prompt->titleLabel()->text(),
        QStringLiteral("The current device is on a 2.4G network. Do you want to switch to 5G?"));
    QVERIFY(dialogButton(QStringLiteral("Cancel")));
    tap(dialogButton(QStringLiteral("Yes")));
    QCOMPARE(f.window->dialogLayer()->count(), 0);
    QCOMPARE(f.cmd.sent.last(), QStringLiteral(R"({"cmd":"wifi_freq_set","mode":"2"})"));
  }

  void bandReportBeforeTheDelayNeverPrompts() {
    Timings::set(fast(std::chrono::milliseconds(60000)));
    AppFixture f;
    f.wifi->pass.supports5G = true;
    f.wifi->setSsids({QStringLiteral("STL_A")});
    f.build();
    // With 5 GHz known to be usable, only the band request still being pending can hold the prompt
    // back.
    QTRY_VERIFY(DeviceDiscoverManager::instance().supports5G());
    HomeView* home = openHome(f, Device::wifi(QStringLiteral("STL_A")));
    EventBus::instance().fire(bandHomeView("1"));
    // The shell and the telescope tab's owner.
    QTRY_COMPARE(EventBus::instance().subscriberCount<UpdateWifiFreq>(), 2);
    QCoreApplication::processEvents();
    QCOMPARE(f.window->dialogLayer()->count(), 0);
    QVERIFY(!home->bandPromptArmed());
    QCOMPARE(f.cmd.wifiFreqRequests, 0);
  }

  void bandChangeResult() {
    Timings::set(fast());
    AppFixture f;
    f.build();
    openHome(f, Device::wifi(QStringLiteral("STL_A")));
    // The shell and the telescope tab's owner ask; on "ok" both ask again.
    QTRY_COMPARE(f.cmd.wifiFreqRequests, 2);
    EventBus::instance().fire(UpdateWifiFreqSetResult{
        WifiFreqSetResult{.cmd = QStringLiteral("wifi_freq_set"), .status = QStringLiteral("ok")}});
    QTRY_COMPARE(SnackBar::currentText(f.window.get()),
                 QStringLiteral("Successfully switched WiFi frequency!"));
    // Two requests from opening plus two after "ok" make 4; the failure below must leave it there.
    QCOMPARE(f.cmd.wifiFreqRequests, 4);
    EventBus::instance().fire(UpdateWifiFreqSetResult{WifiFreqSetResult{
        .cmd = QStringLiteral("wifi_freq_set"), .status = QStringLiteral("fail")}});
    QTRY_COMPARE(SnackBar::currentText(f.window.get()),
                 QStringLiteral("Failed to switch WiFi frequency!"));
    QCOMPARE(f.cmd.wifiFreqRequests, 4);
  }

  void keyEventsReachTheKeyboardState() {
    Timings::set(fast());
    AppFixture f;
    f.build();
    HomeView* home = openHome(f, Device::wifi(QStringLiteral("STL_A")));
    KeyboardStateManager& keys = KeyboardStateManager::instance();
    // The keyboard state is a singleton, so both flags are put in a known state first.
    keys.isCtrlDown = keys.isShiftDown = false;
    QTest::keyPress(home, Qt::Key_Control, Qt::ControlModifier);
    QVERIFY(keys.isCtrlDown);
    QTest::keyPress(home, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(keys.isShiftDown);
    // Control goes up while Shift is still held, so the event carries only the Shift modifier.
    QTest::keyRelease(home, Qt::Key_Control, Qt::ShiftModifier);
    QVERIFY(!keys.isCtrlDown);
    QTest::keyRelease(home, Qt::Key_Shift);
    QVERIFY(!keys.isShiftDown);
  }

  void aboutDialog() {
    Timings::set(fast());
    AppFixture f;
    f.build();
    HomeView* home = openHome(f, Device::wifi(QStringLiteral("STL_A")));
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7+6"));
    tap(home->aboutSymbol());
    // The version is application-wide, so it is put back before any check can return early. The
    // dialog must therefore have taken its text while opening.
    QCoreApplication::setApplicationVersion(version);
    QCOMPARE(f.window->dialogLayer()->count(), 1);
    // The about dialog with the application's own version, closed by its close button.
    auto* about = qobject_cast<AboutAppDialog*>(f.window->dialogLayer()->topDialog());
    QVERIFY(about);
    QCOMPARE(about->versionLabel()->text(), QStringLiteral("v 9.8.7+6"));
    tap(about->closeButton());
    QCOMPARE(f.window->dialogLayer()->count(), 0);
  }
};

TELVANE_TEST_MAIN(HomeViewTest)
#include "home_view_test.moc"
