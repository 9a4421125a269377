// Walks the accessibility tree of every screen outside the media tabs, the way a screen reader or
// an automated UI test does, and fails on a control without a name. The screens are reached as a
// user reaches them: the demo's Wi-Fi and connectivity in the process, the simulated telescope on
// loopback (command channel, file service and update server).
//
// Set TELVANE_SCREENSHOT_DIR to keep a picture of every screen walked.
#include "enter/view/connect_button.h"
#include "enter/view/device_column_view.h"
#include "enter/view/device_marker.h"
#include "enter/view/enter_page.h"
#include "enter/view/wifi_radar_view.h"
#include "home/view/home_view.h"
#include "network/cmd_client_impl.h"
#include "platform/demo_connectivity.h"
#include "platform/demo_wifi_service.h"
#include "platform/native_network_interface_info.h"
#include "raw/view/raw_change.h"
#include "sim/media_generator.h"
#include "sim/simulator.h"
#include "support/accessibility_walk.h"
#include "support/app_fixture.h"
#include "support/sim_endpoints.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "support/ui_steps.h"
#include "telescope_home/view/telescope_home_page.h"
#include "telescope_home/view/telescope_setting.h"
#include "telescope_home/view/telescope_status_page.h"
#include "toolbox_home/view/toolbox_flow.h"
#include "toolbox_home/view/toolbox_home_page.h"
#include "upgrade/view/upgrade_page.h"
#include "upgrade/view/upgrade_view.h"
#include "util/event_bus.h"
#include "util/timings.h"
#include "widget/common_dialogs.h"
#include "widget/context_menu_helper.h"
#include "widget/dialog_button.h"
#include "widget/dialog_layer.h"
#include "widget/error_notification.h"
#include "widget/loading_veil.h"
#include "widget/progress_indicator_dialog.h"
#include "widget/snack_bar.h"
#include "widget/tap_icon.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {
// Each value needs a case in reach() and a row in everyControlHasAName_data(). The switch in
// reach() has no default, so a value without a case would leave the window on its start page and
// the walk would run there.
enum class Screen {
  radar,
  usb,
  telescopeNetwork,
  passphrase,
  loading,
  upgrade,
  home,
  toolbox,
  raw,
  stack,
  telescopeStatus,
  telescopeSettings,
  confirmDialog,
  inputDialog,
  aboutDialog,
  progressDialog,
  snackBar,
  errorBanner,
  contextMenu,
};

// The services go in before the reset, so a discovery manager created afterwards finds the demo
// platform in place.
void installDemoPlatform() {
  PlatformServices::install(demoPlatformServices());
  DeviceDiscoverManager::resetInstance();
}

// Does nothing unless the variable is set. The row's tag becomes part of the file name, so "radar"
// is saved as a11y_radar.png. A picture that cannot be written does not fail the row.
void shot(QWidget* window, const char* name) {
  const QString dir = qEnvironmentVariable("TELVANE_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  window->grab().save(dir + QStringLiteral("/a11y_") + QString::fromLatin1(name) +
                      QStringLiteral(".png"));
}
}  // namespace

// QTest carries the column values in a QVariant, which needs the enum as a metatype. The macro has
// to stand at global scope, so it comes after the namespace is closed.
Q_DECLARE_METATYPE(Screen)

class ScreensAccessibilityTest : public QObject {
  Q_OBJECT
  QTemporaryDir _dir;
  // The simulator serves all rows, while the app and the window are built anew for each. Members
  // are destroyed in reverse order, so window, app and simulator would go in that order even
  // without cleanup().
  std::unique_ptr<Simulator> _sim;
  std::unique_ptr<App> _app;
  std::unique_ptr<MainWindow> _window;

  // Searched for on each call instead of being kept, since every row has a window of its own.
  EnterPage* enterPage() const { return _window->findChild<EnterPage*>(); }
  Navigator* nav() const { return _window->navigator(); }

  void radarWithTheDemoTelescope() {
    // The radar view is tested first because it may not exist yet while the wait polls. Once this
    // has passed, the marker can be fetched without another wait.
    QTRY_VERIFY(enterPage()->radarView() &&
                enterPage()->radarView()->marker(QString::fromLatin1(DemoWifiService::kTelescope)));
  }
  // Joins the demo telescope from the radar and returns the home view with the band dialog already
  // dismissed. The result is null when the home route was not reached, so callers check it before
  // use.
  HomeView* homeShell() {
    radarWithTheDemoTelescope();
    joinFromMarker(enterPage(), QString::fromLatin1(DemoWifiService::kTelescope),
                   QString::fromLatin1(DemoWifiService::kPassphrase));
    HomeView* home = nullptr;
    // QtTest's checking macros leave the function with a bare return, which does not compile in a
    // function that returns a pointer. The void lambda gives them a place to return from, and
    // `home` carries the result out.
    [&] {
      QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRouteName(), routes::home, 20000);
      home = _window->findChild<HomeView*>();
      QVERIFY(home);
      // The demo telescope is on 2.4 GHz and the demo PC has 5 GHz: the offer to switch comes
      // first (the confirmation dialog's own row walks such a dialog); it is declined here.
      QTRY_COMPARE_WITH_TIMEOUT(_window->dialogLayer()->count(), 1, 10000);
      // The dialog has to go before the caller taps a tab or the walk starts, or it would still
      // lie over the shell. The count is then compared without a wait, which fits the zero
      // dialogTransition set in init().
      tap(dialogButton(QStringLiteral("Cancel")));
      QCOMPARE(_window->dialogLayer()->count(), 0);
    }();
    return home;
  }
  // Builds on homeShell() and returns when the badge reads CONNECTED and a telescope name is
  // shown. Both are waited for because they depend on the exchange with the simulator, not on the
  // tap alone.
  TelescopeHomeView* telescopeTab() {
    HomeView* home = homeShell();
    if (!home) return nullptr;
    tap(home->tabEntry(HomeTab::telescope));
    auto* tab = home->page(HomeTab::telescope)->findChild<TelescopeHomeView*>();
    [&] {
      // Comes first in the lambda, since the waits below go through this pointer.
      QVERIFY(tab);
      QTRY_COMPARE(tab->statusPage()->badgeText(), QStringLiteral("CONNECTED"));
      QTRY_VERIFY_WITH_TIMEOUT(!tab->shownName().isEmpty(), 10000);
    }();
    return tab;
  }
  ToolboxFlow* toolbox() {
    HomeView* home = homeShell();
    if (!home) return nullptr;
    tap(home->tabEntry(HomeTab::toolbox));
    // The cast gives null when the page is not a ToolboxFlow, and callers verify the result before
    // they use it.
    return qobject_cast<ToolboxFlow*>(home->page(HomeTab::toolbox));
  }

  // Brings the window to `screen`; the walk starts when this returns.
  void reach(Screen screen) {
    switch (screen) {
      case Screen::radar:
        radarWithTheDemoTelescope();
        break;
      case Screen::usb:
        radarWithTheDemoTelescope();
        tap(enterPage()->radarView()->usbSymbol());
        QTRY_COMPARE(enterPage()->currentScreen(), enterPage()->usbView());
        break;
      case Screen::telescopeNetwork: {
        // Leaving the home shell of the demo telescope leaves the PC on its network.
        HomeView* home = homeShell();
        QVERIFY(home);
        tap(home->leaveControl());
        // The cast gives both sides of the comparison the same type, which the compare template
        // asks for.
        QTRY_COMPARE(enterPage()->currentScreen(),
                     static_cast<QWidget*>(enterPage()->telescopeNetworkView()));
        break;
      }
      case Screen::passphrase: {
        radarWithTheDemoTelescope();
        DeviceMarker* marker =
            enterPage()->radarView()->marker(QString::fromLatin1(DemoWifiService::kTelescope));
        // Tapping the connect button opens the passphrase dialog. Nothing is typed, so the dialog
        // stays open for the walk; joinFromMarker() would go on with the join.
        tap(marker->connectButton());
        QCOMPARE(_window->dialogLayer()->count(), 1);
        break;
      }
      case Screen::loading: {
        // Starts from the values init() has set, so the short discovery period stays and just the
        // join is held back. It must be set before the join begins. The hour does not reach the
        // next row, because cleanup() resets the timings.
        Timings t = Timings::current();
        t.joinDelay = 1h;  // the page stays while the join waits
        Timings::set(t);
        radarWithTheDemoTelescope();
        // The join is started here and not through homeShell(), which would wait for a home route
        // that the long delay keeps away.
        joinFromMarker(enterPage(), QString::fromLatin1(DemoWifiService::kTelescope),
                       QString::fromLatin1(DemoWifiService::kPassphrase));
        QTRY_COMPARE(nav()->currentRouteName(), routes::enterLoading);
        break;
      }
      case Screen::upgrade: {
        // This row needs no telescope: the symbol is on the enter page, and the wait covers the
        // time until it is shown.
        QTRY_VERIFY(enterPage()->upgradeSymbol()->isVisible());
        tap(enterPage()->upgradeSymbol());
        QCOMPARE(nav()->currentRouteName(), routes::upgrade);
        auto* page = _window->findChild<UpgradePage*>();
        QVERIFY(page);
        // The walk should meet the page after its loading is over, so the veil has to be gone
        // first.
        QTRY_VERIFY(!page->view()->veil()->isActive());
        break;
      }
      case Screen::home: {
        HomeView* home = homeShell();
        QVERIFY(home);
        // The rail's entries are tabs, the current one selected.
        for (HomeTab tab : {HomeTab::image, HomeTab::telescope}) {
          QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(home->tabEntry(tab));
          QCOMPARE(entry->role(), QAccessible::PageTab);
          // The shell opens on the image tab, so image must read selected and telescope must not.
          // The state is a bit-field, and the cast turns it into a plain bool that can be compared
          // with the right-hand side.
          QCOMPARE(bool(entry->state().selected), tab == HomeTab::image);
        }
        // UI automation presses a tab through its interface.
        QAccessibleInterface* toolbox =
            QAccessible::queryAccessibleInterface(home->tabEntry(HomeTab::toolbox));
        // An entry without an action interface would return null here, and the press below would
        // go through that pointer.
        QVERIFY(toolbox->actionInterface());
        toolbox->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(home->currentPage(), 2);
        // The page index is compared at once, but the selected state is given time to follow.
        QTRY_VERIFY(toolbox->state().selected);
        // Back to the tab the shell opened with, so that the walk covers the shell as a user first
        // meets it and not the toolbox page, which has its own row.
        tap(home->tabEntry(HomeTab::image));
        break;
      }
      case Screen::toolbox:
        QVERIFY(toolbox());
        break;
      case Screen::raw: {
        ToolboxFlow* flow = toolbox();
        QVERIFY(flow);
        auto* home = flow->findChild<ToolboxHomePage*>();
        QVERIFY(home && !home->tiles().isEmpty());
        // The order of the tiles matters: the first one leads to the RAW route and the second one
        // to the stack route. The flow has its own navigator, so the route is read from there and
        // not from the window's.
        tap(home->tiles().first());
        QTRY_COMPARE(flow->navigator()->currentRouteName(), ToolboxFlow::rawRoute());
        break;
      }
      case Screen::stack: {
        ToolboxFlow* flow = toolbox();
        QVERIFY(flow);
        auto* home = flow->findChild<ToolboxHomePage*>();
        // Tile 1 is the second tile, so a list that is merely not empty would not be enough.
        QVERIFY(home && home->tiles().size() > 1);
        tap(home->tiles().at(1));
        QTRY_COMPARE(flow->navigator()->currentRouteName(), ToolboxFlow::stackRoute());
        break;
      }
      case Screen::telescopeStatus: {
        TelescopeHomeView* tab = telescopeTab();
        QVERIFY(tab);
        // While the link is up the status page shows no "not found" drawing, and the band label
        // is whole.
        QVERIFY(!tab->statusPage()->illustrationDimmed());
        QCOMPARE(tab->statusPage()->illustration(), QStringLiteral("telescope_connected"));
        TelescopeStatusIcons* icons = tab->statusIcons();
        // The band label is waited for because the full accessible name compared below contains
        // it; read too early, the name could lack "2.4G".
        QTRY_COMPARE(icons->band(), QStringLiteral("2.4G"));
        // Checked before the containment test, so that the test speaks of a label that takes up
        // space.
        QVERIFY(!icons->bandRect().isEmpty());
        QTRY_VERIFY(icons->rect().contains(icons->bandRect()));  // once laid out
        // The pictures read as words.
        QCOMPARE(icons->accessibleName(),
                 QStringLiteral("Telescope status: Wi-Fi 4 of 4 2.4G, Storage 3 of 8, Motor "
                                "connected, Battery 4 of 4"));
        break;
      }
      case Screen::telescopeSettings: {
        TelescopeHomeView* tab = telescopeTab();
        QVERIFY(tab);
        tap(tab->menuItem(TelescopeTab::setting));
        // A filled name row and an idle page are separate conditions, and the walk starts after
        // both. Walking earlier could meet rows that still lack their values.
        QTRY_VERIFY(!tab->settingPage()->rowValue(QStringLiteral("Telescope Name")).isEmpty());
        QTRY_VERIFY(!tab->settingPage()->isBusy());
        // A row's button is described by its row.
        QPushButton* modify =
            tab->settingPage()->findChild<QPushButton*>(QStringLiteral("SettingButton_Modify"));
        QVERIFY(modify);
        QCOMPARE(QAccessible::queryAccessibleInterface(modify)->text(QAccessible::Description),
                 QStringLiteral("Modify Password"));
        break;
      }
      case Screen::confirmDialog:
        // Dialogs, snack bar, banner and menu are opened directly over the enter page, so these
        // rows do not have to join the telescope. The callbacks close the dialog when a button is
        // pressed, but the walk presses none, so it stays open.
        CommonDialogs::showConfirmDialog(
            enterPage(), QStringLiteral("Delete everything?"),
            QStringLiteral("It cannot be undone."), QStringLiteral("Yes"), QStringLiteral("Cancel"),
            [](QWidget* d) { DialogLayer::pop(d); }, [](QWidget* d) { DialogLayer::pop(d); });
        QCOMPARE(_window->dialogLayer()->count(), 1);
        break;
      case Screen::inputDialog:
        CommonDialogs::showInputDialog(
            enterPage(), QStringLiteral("Modify Password"), QStringLiteral("New password"),
            QStringLiteral("OK"), [](QWidget* d, const QString&) { DialogLayer::pop(d); },
            [](QWidget* d) { DialogLayer::pop(d); }, true);
        QCOMPARE(_window->dialogLayer()->count(), 1);
        break;
      case Screen::aboutDialog:
        // The row expects the name "v 0.9.6", so it also shows that the dialog puts the prefix
        // before the bare version given here.
        CommonDialogs::showAboutAppDialog(enterPage(), QStringLiteral("0.9.6"));
        QCOMPARE(_window->dialogLayer()->count(), 1);
        break;
      case Screen::progressDialog: {
        auto* dialog = new ProgressIndicatorDialog(enterPage());
        dialog->setTitle(QStringLiteral("Exporting pictures"));
        dialog->show();
        // Progress is a fraction of one: 0.4 must come out as the description "40 %" checked
        // below.
        dialog->updateProgress(0.4);
        dialog->setSubtitle(QStringLiteral("IMG_0001.jpg"));
        QVERIFY(dialog->view());
        QCOMPARE(QAccessible::queryAccessibleInterface(dialog->view()->progressBar())
                     ->text(QAccessible::Description),
                 QStringLiteral("40 %"));
        break;
      }
      case Screen::snackBar:
        SnackBar::show(enterPage(), QStringLiteral("Copy completed!"));
        QTRY_COMPARE(SnackBar::currentText(enterPage()), QStringLiteral("Copy completed!"));
        break;
      case Screen::errorBanner:
        ErrorNotification::show(enterPage(), QStringLiteral("Failed to connect to the device."));
        QTRY_COMPARE(ErrorNotification::currentText(enterPage()),
                     QStringLiteral("Failed to connect to the device."));
        break;
      case Screen::contextMenu:
        // The position is in global coordinates, hence the mapping from the window. The actions
        // are empty because the entries are read and not tapped. The helper is a shared instance,
        // so cleanup() has to hide the menu again.
        ContextMenuHelper::instance().showContextMenu(
            _window->mapToGlobal(QPoint(300, 300)),
            {ContextMenuItem{.text = QStringLiteral("Copy"), .onTap = {}},
             ContextMenuItem{.text = QStringLiteral("Delete"), .onTap = {}}});
        QTRY_VERIFY(ContextMenuHelper::instance().isShowing());
        break;
    }
  }

 private Q_SLOTS:
  // Runs once, ahead of all rows. The media set must be complete before the simulator starts on
  // it. It is kept small to be quick: two pictures and one video of 64 << 10 = 65536 bytes.
  void initTestCase() {
    useTestEnvironment();
    App::applyTheme(*qApp);  // the screens as the program shows them
    MediaSetPlan plan;
    plan.albums = 1;
    plan.picturesPerAlbum = 2;
    plan.videoFolders = 1;
    plan.videosPerFolder = 1;
    plan.videoSize = 64 << 10;
    MediaGenerator::generate(_dir.path() + QStringLiteral("/media"), plan);
    Simulator::Options options;
    options.mediaRoot = _dir.path() + QStringLiteral("/media");
    options.packagesRoot = _dir.path() + QStringLiteral("/packages");
    _sim = std::make_unique<Simulator>(options);
    QVERIFY(_sim->start());
  }
  // The override holds the simulator's addresses, so it is dropped together with the simulator.
  void cleanupTestCase() {
    _sim.reset();
    Endpoints::clearOverride();
  }
  void init() {
    // Begins with default values and not with the current ones, so a delay changed by an earlier
    // row cannot carry over. The short delays keep the row fast.
    Timings t;
    t.discoveryPeriod = 20ms;
    t.joinDelay = 5ms;
    t.bandRequestDelay = 10ms;
    t.startupExchangeDelay = 10ms;
    t.dialogTransition = 0ms;
    Timings::set(t);
    EndpointOverride o;
    // The port is known because initTestCase() has already started the simulator.
    o.updateServerBase = QStringLiteral("http://127.0.0.1:") + QString::number(_sim->updatePort());
    o.firmwarePort = 0;
    o.firmwareBindHost = QStringLiteral("127.0.0.1");
    Endpoints::setOverride(o);
    pointEndpointsAt(*_sim);  // before any screen or client exists
    installDemoPlatform();
    // The command client and the current device are shared by the whole process. They are cleared
    // before the app is built, so that a row does not begin with the previous row's connection.
    CmdClient::setInstance(nullptr);
    CmdClientImpl::resetShared();
    DeviceConnectionManager::instance().setCurrentDevice(std::nullopt);
    _app = std::make_unique<App>();
    _window = _app->buildWindow();
    // The smallest size the window declares gives the layout the least room, and the same size for
    // every row.
    _window->resize(MainWindow::kMinWidth, MainWindow::kMinHeight);
    _window->show();
    // Later steps test visibility and geometry, which need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
  }
  // QtTest calls this after a failed row too. The menu is hidden while the window still exists;
  // window and app then go before the shared objects they use are disconnected and reset. Turning
  // that round would leave live views working with services that are already gone.
  void cleanup() {
    ContextMenuHelper::instance().hideContextMenu();
    _window.reset();
    _app.reset();
    CmdClient::instance().disconnect();
    CmdClientImpl::resetShared();
    DeviceDiscoverManager::resetInstance();
    PlatformServices::install({});
    DeviceConnectionManager::instance().setCurrentDevice(std::nullopt);
    EventBus::resetInstance();
    Timings::reset();
  }

  // The tag names the row in the test output and also its picture, so tags have to stay distinct
  // or one picture would overwrite another.
  void everyControlHasAName_data() {
    QTest::addColumn<Screen>("screen");
    // A name the walk must meet: proof that it reached the screen.
    QTest::addColumn<QString>("named");
    QTest::newRow("radar") << Screen::radar << QStringLiteral("STL_DEMO");
    QTest::newRow("USB screen") << Screen::usb << QStringLiteral("connected by usb cable");
    QTest::newRow("telescope network screen")
        << Screen::telescopeNetwork << QStringLiteral("STL_DEMO");
    QTest::newRow("passphrase dialog") << Screen::passphrase << QStringLiteral("Enter Password");
    QTest::newRow("loading page") << Screen::loading << QStringLiteral("Connecting...");
    QTest::newRow("upgrade page") << Screen::upgrade << QStringLiteral("Back");
    QTest::newRow("home shell") << Screen::home << QStringLiteral("Telescope");
    QTest::newRow("toolbox tab") << Screen::toolbox << QStringLiteral("Toolbox");
    QTest::newRow("RAW page") << Screen::raw << QStringLiteral("Enable ISP");
    QTest::newRow("Stack Pictures page")
        << Screen::stack << QStringLiteral("Albums on the telescope");
    QTest::newRow("telescope status") << Screen::telescopeStatus << QStringLiteral("Status");
    QTest::newRow("telescope settings") << Screen::telescopeSettings << QStringLiteral("Shut Down");
    QTest::newRow("confirmation dialog")
        << Screen::confirmDialog << QStringLiteral("Delete everything?");
    QTest::newRow("input dialog") << Screen::inputDialog << QStringLiteral("Modify Password");
    QTest::newRow("about dialog") << Screen::aboutDialog << QStringLiteral("v 0.9.6");
    QTest::newRow("progress dialog")
        << Screen::progressDialog << QStringLiteral("Exporting pictures");
    QTest::newRow("snack bar") << Screen::snackBar << QStringLiteral("Copy completed!");
    QTest::newRow("error banner") << Screen::errorBanner
                                  << QStringLiteral("Failed to connect to the device.");
    QTest::newRow("context menu") << Screen::contextMenu << QStringLiteral("Delete");
  }
  void everyControlHasAName() {
    QFETCH(Screen, screen);
    QFETCH(QString, named);
    reach(screen);
    // A failed check inside reach() returns from reach() alone. Without this test the walk would
    // go on over the wrong screen and report a second, misleading failure.
    if (QTest::currentTestFailed()) return;
    // Lets layout and paint events still in the queue take effect before the picture and the walk.
    QCoreApplication::processEvents();
    // Taken ahead of the checks, so a row that fails them still leaves its picture.
    shot(_window.get(), QTest::currentDataTag());
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(_window.get());
    // Collects the unnamed controls first and fails once, so a single run lists them all in its
    // message.
    const QStringList missing = accessibility_walk::unnamedControls(_window.get());
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral("; "))));
    QStringList names;
    accessibility_walk::names(root, &names);
    // The list is searched for a whole string: "Telescope" is not satisfied by "Telescope status:
    // ...". On failure the message shows the names that were met, which tells where the walk
    // really was.
    QVERIFY2(names.contains(named), qPrintable(names.join(QStringLiteral(" | "))));
  }
};

TELVANE_TEST_MAIN(ScreensAccessibilityTest)
#include "screens_accessibility_test.moc"
