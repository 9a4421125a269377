#include "enter/view/enter_page.h"
#include "enter/bloc/enter_bloc.h"
#include "enter/enter_page_controller.h"
#include "enter/model/marker_position.h"
#include "enter/view/connect_button.h"
#include "enter/view/device_column_view.h"
#include "enter/view/device_marker.h"
#include "enter/view/enter_loading_page.h"
#include "enter/view/wifi_radar_view.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "support/ui_steps.h"
#include "util/timings.h"
#include "widget/button_dialog.h"
#include "widget/dialog_button.h"
#include "widget/dialog_layer.h"
#include "widget/error_notification.h"
#include "widget/tap_icon.h"
#include "widget/unified_text_field.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimeLine>
#include <QTimer>

// The label table has a column of this type, and its cells are stored in QVariant.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// Periods and delays of 5 to 10 ms keep the polled checks short. They are real timers all the
// same, so the tests must still wait for their effects.
Timings fast() {
  Timings t;
  t.discoveryPeriod = std::chrono::milliseconds(10);
  t.usbPollPeriod = std::chrono::milliseconds(10);
  t.joinDelay = std::chrono::milliseconds(5);
  t.refreshRestartDelay = std::chrono::milliseconds(5);
  t.bandRequestDelay = std::chrono::milliseconds(5);
  return t;
}

EnterPage* enterPage(const AppFixture& f) {
  return f.find<EnterPage>();
}
}  // namespace

class EnterPageTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }
  // Timings are installed anew for each test because some tests replace them with slower ones.
  void init() { Timings::set(fast()); }
  void cleanup() { Timings::reset(); }

  // A telescope found in every pass is listed once, and after a refresh its marker comes back to
  // the same place.
  void foundTelescopeKeepsItsPlace() {
    AppFixture f;
    // Three networks are visible but one marker is expected: a home network is not a telescope,
    // and neither is the bare name "STL".
    f.wifi->setSsids({QStringLiteral("HomeNet"), QStringLiteral("STL_A"), QStringLiteral("STL")});
    f.build();
    EnterPage* page = enterPage(f);
    QVERIFY(page);
    QTRY_COMPARE(page->radarView()->markers().size(), 1);
    DeviceMarker* marker = page->radarView()->marker(QStringLiteral("STL_A"));
    QCOMPARE(marker->shownName(), QStringLiteral("STL_A"));
    const QPoint first = marker->pos();
    // The page keeps positions as floating-point values while a widget sits on whole pixels, so
    // the stored position is rounded before the comparison.
    QCOMPARE(page->devicePositions().value(QStringLiteral("STL_A")).toPoint(), first);

    // Found again in later passes: still one marker.
    DeviceDiscoverManager::instance().startDiscover();
    // Discovery can stop by itself once a telescope is found, hence the explicit restart above. A
    // scan count of 2 shows that another pass has really taken place.
    QTRY_VERIFY(f.wifi->scanCount >= 2);
    QCOMPARE(page->radarView()->markers().size(), 1);

    // Refresh: the list empties, the next pass brings the telescope back where it was.
    const int scans = f.wifi->scanCount;
    // The count is taken before the tap, so that a scan made earlier can't satisfy the wait below.
    // The list must be empty right after the tap, before the restarted discovery can fill it
    // again.
    tap(page->radarView()->centreSymbol());
    QCOMPARE(f.app->enterBloc()->state().devices.size(), 0);
    QTRY_VERIFY(f.wifi->scanCount > scans);
    QTRY_COMPARE(page->radarView()->markers().size(), 1);
    QCOMPARE(page->radarView()->marker(QStringLiteral("STL_A"))->pos(), first);
  }

  // On a minimum-size window no marker falls in the centre band or the edge margins.
  void markersAvoidTheCentreAndTheEdges() {
    AppFixture f;
    QStringList ssids;
    // Places are drawn at random, so 25 telescopes test the rule on many draws in one pass.
    for (int i = 0; i < 25; ++i) ssids << QStringLiteral("STL_%1").arg(i);
    f.wifi->setSsids(ssids);
    f.build();
    QCOMPARE(f.window->size(), QSize(MainWindow::kMinWidth, MainWindow::kMinHeight));
    EnterPage* page = enterPage(f);
    QTRY_COMPARE(page->radarView()->markers().size(), 25);
    // The placement rule works on the window size less 50. For a width of 1036 that gives an axis
    // of 986, on which a marker may lie from 150 to 353 or from 633 to 836.
    const double w = MainWindow::kMinWidth - 50, h = MainWindow::kMinHeight - 50;
    for (DeviceMarker* m : page->radarView()->markers()) {
      QVERIFY2(marker_position::isValid(m->x(), w), qPrintable(QString::number(m->x())));
      QVERIFY2(marker_position::isValid(m->y(), h), qPrintable(QString::number(m->y())));
    }
  }

  void connectThenCancelLeavesTheDevice() {
    AppFixture f;
    f.wifi->setSsids({QStringLiteral("STL_A")});
    const Device before = Device::usb();
    f.build();
    // A known device is set after the build, so that the checks at the end can tell whether
    // opening and cancelling the dialog replaced it.
    DeviceConnectionManager::instance().setCurrentDevice(before);
    EnterPage* page = enterPage(f);
    QTRY_COMPARE(page->radarView()->markers().size(), 1);
    tap(page->radarView()->marker(QStringLiteral("STL_A"))->connectButton());
    DialogLayer* layer = f.window->dialogLayer();
    QCOMPARE(layer->count(), 1);
    auto* field = layer->topDialog()->findChild<UnifiedTextField*>();
    QVERIFY(field);
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    tap(dialogButton(QStringLiteral("Cancel")));
    QCOMPARE(layer->count(), 0);
    QVERIFY(DeviceConnectionManager::instance().currentDevice() == before);
    // Device equality compares names only, so the address needs its own check.
    QCOMPARE(DeviceConnectionManager::instance().currentDevice()->ip, before.ip);
    QVERIFY(f.wifi->joins.isEmpty());
    QCOMPARE(f.routes(), QStringList{routes::enter});
  }

  // Confirming records the device before the join; a failed join shows the error, returns to
  // the enter page and asks for the password again, saying it was refused; the right password
  // then joins.
  void failedJoinShowsTheErrorAndReturns() {
    AppFixture f;
    f.wifi->setSsids({QStringLiteral("STL_A")});
    f.wifi->joinResult = false;
    f.build();
    joinFromMarker(enterPage(f), QStringLiteral("STL_A"), QStringLiteral(" pass&word "));
    QCOMPARE(f.window->dialogLayer()->count(), 0);
    QCOMPARE(DeviceConnectionManager::instance().currentDevice()->name, QStringLiteral("STL_A"));
    QCOMPARE(f.routes(), (QStringList{routes::enter, routes::enterLoading}));
    QTRY_COMPARE(f.wifi->joins.size(), 1);
    QCOMPARE(f.wifi->joins.first(),
             qMakePair(QStringLiteral("STL_A"), QStringLiteral(" pass&word ")));
    QTRY_COMPARE(f.routes(), QStringList{routes::enter});
    QCOMPARE(ErrorNotification::currentText(f.window.get()),
             QStringLiteral("Failed to connect to the device. Please check the device status and "
                            "try again."));
    QCOMPARE(DeviceConnectionManager::instance().currentDevice()->name, QStringLiteral("STL_A"));
    QVERIFY(f.cmd.connects.isEmpty());
    // Asked again, with what happened and what to do.
    DialogLayer* layer = f.window->dialogLayer();
    QTRY_COMPARE(layer->count(), 1);
    auto* again = qobject_cast<ButtonDialog*>(layer->topDialog());
    QVERIFY(again);
    QTextDocument doc;
    doc.setHtml(again->contentLabel()->text());
    QCOMPARE(doc.toPlainText(), QStringLiteral("STL_A did not accept the password. Check the "
                                               "password and enter it again."));
    auto* field = again->findChild<UnifiedTextField*>();
    QVERIFY(field && field->echoMode() == QLineEdit::Password);
    f.wifi->joinResult = true;
    QTest::keyClicks(field, QStringLiteral("12345678"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(f.wifi->joins.size(), 2);
    QCOMPARE(f.wifi->joins.last(), qMakePair(QStringLiteral("STL_A"), QStringLiteral("12345678")));
    QTRY_COMPARE(f.cmd.connects.size(), 1);
  }

  void joinThenChannel_data() {
    QTest::addColumn<QString>("telescope");
    QTest::addColumn<bool>("channelOpens");
    // This row also covers a telescope whose name doesn't begin with "STL_".
    QTest::newRow("channel opens") << QStringLiteral("vela_1") << true;
    QTest::newRow("channel fails") << QStringLiteral("STL_A") << false;
  }
  // A join handed to the system stops discovery and opens the command channel to the telescope's
  // Wi-Fi address. Once it opens, the home shell is pushed above the loading page, once, even
  // when the link later reconnects; when it cannot be opened, the loading page closes with no
  // message.
  void joinThenChannel() {
    QFETCH(QString, telescope);
    QFETCH(bool, channelOpens);
    AppFixture f;
    f.wifi->setSsids({telescope});
    f.build();
    joinFromMarker(enterPage(f), telescope, QStringLiteral("12345678"));
    // The fake command client only records the request. The attempt stays pending until the test
    // calls open() or fail(), which leaves time to check that discovery has stopped.
    QTRY_COMPARE(f.cmd.connects.size(), 1);
    QCOMPARE(f.cmd.connects.first(), qMakePair(QStringLiteral("10.0.0.1"), true));
    QVERIFY(!DeviceDiscoverManager::instance().isDiscovering());
    if (channelOpens) {
      f.cmd.open();
      QCOMPARE(f.routes(), (QStringList{routes::enter, routes::enterLoading, routes::home}));
      // The route list must stay the same after a second opening. A handler that was still active
      // would add another home route here.
      f.cmd.open();  // an automatic reconnect later
      QCOMPARE(f.routes(), (QStringList{routes::enter, routes::enterLoading, routes::home}));
    } else {
      f.cmd.fail();
      QTRY_COMPARE(f.routes(), QStringList{routes::enter});
      // An empty text sets this case apart from a refused join, which does leave an error message.
      QCOMPARE(ErrorNotification::currentText(f.window.get()), QString());
    }
  }

  void keysInThePassphraseDialog_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("joins");
    QTest::addColumn<bool>("stays");
    QTest::newRow("Enter confirms")
        << QStringLiteral("12345678") << Qt::Key_Return << true << false;
    // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so each needs its
    // own row.
    QTest::newRow("keypad Enter confirms")
        << QStringLiteral("pw") << Qt::Key_Enter << true << false;
    // A passphrase of blanks alone is not accepted: the dialog stays open and no join starts.
    QTest::newRow("Enter on blanks does nothing")
        << QStringLiteral("  ") << Qt::Key_Return << false << true;
    QTest::newRow("Escape cancels")
        << QStringLiteral("12345678") << Qt::Key_Escape << false << false;
  }
  // Typed into the passphrase field: Enter is the "Connect" button, Escape closes the dialog
  // without joining.
  void keysInThePassphraseDialog() {
    QFETCH(QString, typed);
    QFETCH(Qt::Key, key);
    QFETCH(bool, joins);
    QFETCH(bool, stays);
    AppFixture f;
    f.wifi->setSsids({QStringLiteral("STL_A")});
    f.build();
    EnterPage* page = enterPage(f);
    QTRY_VERIFY(page->radarView()->marker(QStringLiteral("STL_A")));
    tap(page->radarView()->marker(QStringLiteral("STL_A"))->connectButton());
    auto* field = f.window->dialogLayer()->topDialog()->findChild<UnifiedTextField*>();
    QVERIFY(field);
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, key);
    // The dialog closes for both confirm and cancel, so the count alone can't tell them apart. The
    // routes and the recorded joins do that below.
    QCOMPARE(f.window->dialogLayer()->count(), stays ? 1 : 0);
    if (joins) {
      QCOMPARE(f.routes(), (QStringList{routes::enter, routes::enterLoading}));
      QTRY_COMPARE(f.wifi->joins.size(), 1);
      QCOMPARE(f.wifi->joins.first(), qMakePair(QStringLiteral("STL_A"), typed));
    } else {
      QCOMPARE(f.routes(), QStringList{routes::enter});
      // Events that are already queued get to run first, so that a join posted by the key press
      // would be seen.
      QCoreApplication::processEvents();
      QVERIFY(f.wifi->joins.isEmpty());
    }
  }

  // On the USB screen a tap asks the command client for the USB address; the spinner shows
  // until the attempt ends, and a failure keeps the screen.
  void usbScreenConnectsTo192168881() {
    AppFixture f;
    f.build();
    EnterPage* page = enterPage(f);
    // The page first looks for a USB adapter and turns to Wi-Fi only when none is found. Waiting
    // for that end keeps the start-up check from interfering with the tap.
    QTRY_VERIFY(page->controller()->isFollowingNetwork());
    tap(page->radarView()->usbSymbol());
    QVERIFY(f.app->enterBloc()->state().isUSB);
    QCOMPARE(page->currentScreen(), page->usbView());
    QVERIFY(page->controller()->isUsbPolling());
    QVERIFY(!page->controller()->isFollowingNetwork());
    QCOMPARE(page->usbView()->title(), QStringLiteral("connected by usb cable"));
    QCOMPARE(page->usbView()->hint(), QStringLiteral("tap into device"));

    tap(page->usbView(), QPoint(page->usbView()->width() / 2, 80));
    QCOMPARE(f.cmd.connects, (QList<QPair<QString, bool>>{{QStringLiteral("192.168.88.1"), true}}));
    QCOMPARE(DeviceConnectionManager::instance().currentDevice()->ip,
             QStringLiteral("192.168.88.1"));
    // A USB device has no name, so the address is what shows that the right device was recorded.
    QCOMPARE(DeviceConnectionManager::instance().currentDevice()->name, QString());
    QVERIFY(page->usbView()->isBusy());
    // After a failure the screen must accept another tap. The second attempt opens the channel and
    // pushes the home shell directly above the enter page, with no loading page between.
    f.cmd.fail();
    QVERIFY(!page->usbView()->isBusy());
    QCOMPARE(f.routes(), QStringList{routes::enter});

    tap(page->usbView(), QPoint(page->usbView()->width() / 2, 80));
    f.cmd.open();
    QVERIFY(!page->usbView()->isBusy());
    QCOMPARE(f.routes(), (QStringList{routes::enter, routes::home}));
  }

  // Back to Wi-Fi from the USB screen: polling stops, connectivity is followed again and the next
  // connectivity event restarts discovery.
  void usbAndBackToWifi() {
    AppFixture f;
    f.build();
    EnterPage* page = enterPage(f);
    QTRY_VERIFY(page->controller()->isFollowingNetwork());
    tap(page->radarView()->usbSymbol());
    // Discovery is stopped by hand, so the wait at the end can succeed only if going back to Wi-Fi
    // starts it again.
    DeviceDiscoverManager::instance().stopDiscover();
    tap(page->wifiSymbol());
    QVERIFY(!f.app->enterBloc()->state().isUSB);
    QVERIFY(!page->controller()->isUsbPolling());
    QVERIFY(page->controller()->isFollowingNetwork());
    QCOMPARE(page->currentScreen(), page->radarView());
    QTRY_VERIFY(DeviceDiscoverManager::instance().isDiscovering());
  }

  // Switching to USB cancels what the Wi-Fi screen still had under way: a connectivity event
  // whose SSID is being read, or a refresh waiting to restart discovery. Neither starts a scan
  // behind the USB screen.
  void switchingToUsbCancelsWhatIsInFlight_data() {
    QTest::addColumn<bool>("refresh");
    QTest::newRow("connectivity event reading its SSID") << false;
    QTest::newRow("refresh about to restart discovery") << true;
  }
  void switchingToUsbCancelsWhatIsInFlight() {
    QFETCH(bool, refresh);
    AppFixture f;
    f.wifi->setSsids({QStringLiteral("STL_A")});
    f.build();
    EnterPage* page = enterPage(f);
    QTRY_COMPARE(page->radarView()->markers().size(), 1);
    DeviceDiscoverManager& discover = DeviceDiscoverManager::instance();
    QTRY_VERIFY(!discover.isDiscovering());  // found: discovery has stopped by itself
    // From now on a discovery that starts stays running (its first pass is far off).
    Timings slow = fast();
    slow.discoveryPeriod = std::chrono::minutes(10);
    Timings::set(slow);
    if (refresh) {
      tap(page->radarView()->centreSymbol());
    } else {
      // The report makes the page ask for the SSID, but the fake holds the answer back. The read
      // is therefore still open when the USB symbol is tapped.
      f.wifi->holdSsidReads = true;
      f.connectivity->set(ConnectivityResult::wifi);
    }
    tap(page->radarView()->usbSymbol());
    QCOMPARE(page->currentScreen(), page->usbView());
    if (refresh) {
      // A timer of the same length started now fires after the refresh's.
      bool later = false;
      // Both timers last 5 ms and this one starts later. Once it has fired, the refresh had its
      // chance to restart discovery, which makes the negative check below meaningful.
      QTimer::singleShot(Timings::current().refreshRestartDelay, this, [&later] { later = true; });
      QTRY_VERIFY(later);
    } else {
      // The delayed SSID answer arrives while the USB screen is showing, and it must neither start
      // discovery nor change the screen.
      f.wifi->holdSsidReads = false;
      f.wifi->release();
    }
    QCoreApplication::processEvents();
    QVERIFY(!discover.isDiscovering());
    QVERIFY(f.app->enterBloc()->state().isUSB);
    QCOMPARE(page->currentScreen(), page->usbView());
  }

  void usbAdapterAtStartOpensTheUsbScreen() {
    AppFixture f;
    // The reply is in place before build() because the adapters are queried when the page starts.
    // Both entries have the telescope's USB address, and only their descriptions differ.
    f.adapters->reply = FakeNetworkInterfaceInfo::replyWith(
        {{QStringLiteral("Intel Ethernet"), QStringLiteral("192.168.88.1")},
         {QStringLiteral("Remote NDIS Compatible Device"), QStringLiteral("192.168.88.1")}});
    f.build();
    EnterPage* page = enterPage(f);
    QTRY_VERIFY(page->controller()->usbFound());
    QCOMPARE(page->currentScreen(), page->usbView());
    // Queued work runs before the negative checks. With the adapter found, the page must not enter
    // Wi-Fi mode even briefly, so not one connectivity check is allowed.
    QCoreApplication::processEvents();
    QVERIFY(!page->controller()->isFollowingNetwork());
    QCOMPARE(f.connectivity->checks, 0);
    QVERIFY(!DeviceDiscoverManager::instance().isDiscovering());
  }

  void usbPollingFindsTheAdapter() {
    AppFixture f;
    f.build();
    EnterPage* page = enterPage(f);
    QTRY_VERIFY(page->controller()->isFollowingNetwork());
    tap(page->radarView()->usbSymbol());
    f.adapters->fail = true;  // a failing query costs one tick only
    // The query count must go on rising while queries fail, which shows that an error doesn't end
    // the polling.
    QTRY_VERIFY(f.adapters->queries >= 3);
    f.adapters->fail = false;
    f.adapters->reply = FakeNetworkInterfaceInfo::replyWith(
        {{QStringLiteral("Remote NDIS based Internet Sharing Device"),
          QStringLiteral("192.168.88.1")}});
    QTRY_VERIFY(page->controller()->usbFound());
    // Polling ends once the adapter is found, since there is nothing left to look for.
    QVERIFY(!page->controller()->isUsbPolling());
  }

  // A malformed adapters reply at start still leads to Wi-Fi mode.
  void failedUsbCheckFallsBackToWifi() {
    AppFixture f;
    // The fake returns a string where a list of adapters is expected. The page must treat this as
    // no adapter found and go on to start discovery.
    f.adapters->reply = QVariant(QStringLiteral("not a list"));
    f.build();
    QTRY_VERIFY(enterPage(f)->controller()->isFollowingNetwork());
    QTRY_VERIFY(DeviceDiscoverManager::instance().isDiscovering());
  }

  void onTheTelescopeNetwork() {
    AppFixture f;
    // The computer is already on a telescope's network, so the page shows a screen for that
    // telescope instead of the radar. One tap connects, with no passphrase and no loading page.
    f.wifi->current = QStringLiteral("STL_X");
    f.build();
    EnterPage* page = enterPage(f);
    QTRY_COMPARE(page->currentScreen(), page->telescopeNetworkView());
    QCOMPARE(page->telescopeNetworkView()->title(), QStringLiteral("STL_X"));
    tap(page->telescopeNetworkView());
    QCOMPARE(f.cmd.connects, (QList<QPair<QString, bool>>{{QStringLiteral("10.0.0.1"), true}}));
    // The device's name comes from the SSID, since no marker was tapped.
    QCOMPARE(DeviceConnectionManager::instance().currentDevice()->name, QStringLiteral("STL_X"));
    // The fake neither opens nor fails the channel, so the attempt is still running and the screen
    // must show it.
    QVERIFY(page->telescopeNetworkView()->isBusy());
  }

  void networkLabelAndSymbol() {
    AppFixture f;
    f.connectivity->state = ConnectivityResult::none;
    f.build();
    EnterPage* page = enterPage(f);
    QTRY_COMPARE(f.app->enterBloc()->state().networkType, NetworkType::none);
    QCOMPARE(page->radarView()->centreSymbol()->iconName(), QStringLiteral("intro_nonetwork"));
    QCOMPARE(page->radarView()->networkLabel(), QString());
    // Discovery runs without a network connection too, because finding a telescope doesn't depend
    // on being connected.
    QVERIFY(DeviceDiscoverManager::instance().isDiscovering());

    f.connectivity->set(ConnectivityResult::ethernet);
    // No SSID has been read so far, so the label falls back to the kind of connection.
    QTRY_COMPARE(page->radarView()->networkLabel(), QStringLiteral("Current network: Ethernet"));
    QCOMPARE(page->radarView()->centreSymbol()->iconName(), QStringLiteral("intro_radar"));

    // The name is set before the report, because the report is what makes the page read it.
    f.wifi->current = QStringLiteral("HomeNet");
    f.connectivity->set(ConnectivityResult::wifi);
    QTRY_COMPARE(page->radarView()->networkLabel(), QStringLiteral("Current network: HomeNet"));
    QCOMPARE(page->currentScreen(), page->radarView());

    // Other kinds of connection change nothing.
    f.connectivity->set(ConnectivityResult::vpn);
    // The report is processed before the label is compared. Otherwise the unchanged text would
    // prove nothing.
    QCoreApplication::processEvents();
    QCOMPARE(page->radarView()->networkLabel(), QStringLiteral("Current network: HomeNet"));
  }

  // Moving from the home Wi-Fi straight to a telescope's (no "offline" report between): the
  // report of the same kind still reads the new SSID and shows the on-telescope-network screen.
  void sameKindReportReadsTheNewSsid() {
    AppFixture f;
    f.wifi->current = QStringLiteral("HomeNet");
    f.build();
    EnterPage* page = enterPage(f);
    QTRY_COMPARE(page->radarView()->networkLabel(), QStringLiteral("Current network: HomeNet"));
    f.wifi->current = QStringLiteral("STL_X");
    // The kind of connection stays Wi-Fi and only the SSID differs. A page that skipped reports of
    // an unchanged kind would remain on the radar.
    f.connectivity->set(ConnectivityResult::wifi);
    QTRY_COMPARE(page->currentScreen(), page->telescopeNetworkView());
    QCOMPARE(page->telescopeNetworkView()->title(), QStringLiteral("STL_X"));
    // The way back is checked as well: an ordinary SSID must bring the radar screen back without
    // any other report.
    f.wifi->current = QStringLiteral("HomeNet");
    f.connectivity->set(ConnectivityResult::wifi);
    QTRY_COMPARE(page->currentScreen(), page->radarView());
  }

  // The sweep starts with the radar screen and keeps its place through new states (a network
  // report, a found telescope); it pauses while the radar screen is hidden and resumes from
  // where it stopped.
  void sweepKeepsTurning() {
    Timings t = fast();
    t.radarSweepPeriod = std::chrono::minutes(10);  // no wrap-around during the test
    Timings::set(t);
    AppFixture f;
    f.wifi->current = QStringLiteral("HomeNet");
    f.build();
    EnterPage* page = enterPage(f);
    QTRY_VERIFY(page->radarController());
    QTimeLine* sweep = page->radarController();
    QTRY_COMPARE(sweep->state(), QTimeLine::Running);
    QTRY_VERIFY(sweep->currentTime() > 0);

    int before = sweep->currentTime();
    f.wifi->setSsids({QStringLiteral("STL_A")});
    f.wifi->current = QStringLiteral("OtherNet");
    f.connectivity->set(ConnectivityResult::wifi);
    QTRY_COMPARE(page->radarView()->networkLabel(), QStringLiteral("Current network: OtherNet"));
    QTRY_COMPARE(page->radarView()->markers().size(), 1);
    QVERIFY(sweep->currentTime() >= before);
    // The marker with its name stays inside the radar at the minimum size and on a window
    // shrunk to a small screen at 2x.
    for (const QSize size : {QSize(1036, 687), QSize(1000, 540), QSize(1920, 1080)}) {
      f.window->resize(size);
      QTRY_COMPARE(page->radarView()->size(), f.window->size());
      DeviceMarker* marker = page->radarView()->markers().first();
      QVERIFY2(page->radarView()->rect().contains(marker->geometry()),
               qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    }
    QCOMPARE(sweep->state(), QTimeLine::Running);

    tap(page->radarView()->usbSymbol());
    QCOMPARE(page->currentScreen(), page->usbView());
    QCOMPARE(sweep->state(), QTimeLine::Paused);
    before = sweep->currentTime();
    tap(page->wifiSymbol());
    QCOMPARE(page->currentScreen(), page->radarView());
    QCOMPARE(sweep->state(), QTimeLine::Running);
    QVERIFY(sweep->currentTime() >= before);

    f.window->hide();
    QCOMPARE(sweep->state(), QTimeLine::Paused);
    f.window->show();
    QCOMPARE(sweep->state(), QTimeLine::Running);
  }

  void labelRule_data() {
    QTest::addColumn<NetworkType>("type");
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<QString>("label");
    QTest::newRow("wifi with name")
        << NetworkType::wifi << std::optional(QStringLiteral("Net")) << QStringLiteral("Net");
    QTest::newRow("wifi without name")
        << NetworkType::wifi << std::optional<QString>() << QStringLiteral("WLAN");
    // An empty name counts as no name, so the label is never left blank on Wi-Fi.
    QTest::newRow("wifi with empty name")
        << NetworkType::wifi << std::optional(QString()) << QStringLiteral("WLAN");
    QTest::newRow("ethernet without name")
        << NetworkType::ethernet << std::optional<QString>() << QStringLiteral("Ethernet");
    // The state keeps the last known name when the connection changes, so a name read earlier can
    // appear with Ethernet and takes precedence over the word "Ethernet".
    QTest::newRow("ethernet, earlier name")
        << NetworkType::ethernet << std::optional(QStringLiteral("Old")) << QStringLiteral("Old");
    // Without a connection the label is empty even if an earlier name is still held.
    QTest::newRow("none") << NetworkType::none << std::optional(QStringLiteral("Old")) << QString();
  }
  void labelRule() {
    QFETCH(NetworkType, type);
    QFETCH(std::optional<QString>, name);
    QFETCH(QString, label);
    // The rule is a static function of type and name, so the rows need no page and no fixture.
    QCOMPARE(WifiRadarView::labelFor(type, name), label);
  }

  void connectButtonLooks() {
    // The flag is declared before the button, so it outlives the callback that refers to it.
    bool tapped = false;
    ConnectButton b(QStringLiteral("Connect"), [&] { tapped = true; });
    b.resize(b.sizeHint());
    b.show();
    // Press and release are sent separately because a full click would leave no moment to see the
    // pressed look.
    QTest::mousePress(&b, Qt::LeftButton, {}, b.rect().center());
    QVERIFY(b.isPressed());
    QTest::mouseRelease(&b, Qt::LeftButton, {}, b.rect().center());
    QVERIFY(!b.isPressed());
    QVERIFY(tapped);
  }
};

// This test shows widgets and therefore uses the main macro without "GUILESS", unlike the tests
// that need no window.
TELVANE_TEST_MAIN(EnterPageTest)
#include "enter_page_test.moc"
