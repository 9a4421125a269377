// The telescope tab against the simulated telescope on loopback, with the real command client:
// the status page follows the link, and the settings page changes the band, shuts down, changes
// and resets the password, exports and deletes all data, and upgrades the firmware end to end
// (packages fetched from the simulator's update server by the app's own download code, served by
// the PC file server on 127.0.0.1, fetched and verified by the simulated telescope).
//
// Set TELVANE_SCREENSHOT_DIR to keep a picture of every screen and dialog on the way.
#include "event/all_data_deleted.h"
#include "model/upgrade_info.h"
#include "model/version_info.h"
#include "network/cmd_client_impl.h"
#include "repository/update_server_client.h"
#include "sim/media_generator.h"
#include "sim/simulator.h"
#include "support/app_fixture.h"
#include "support/await_task.h"
#include "support/sim_endpoints.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "telescope_home/bloc/telescope_home_bloc.h"
#include "telescope_home/model/firmware_file_server.h"
#include "telescope_home/model/telescope_rules.h"
#include "telescope_home/telescope_home_controller.h"
#include "telescope_home/view/telescope_flow.h"
#include "telescope_home/view/telescope_home_page.h"
#include "telescope_home/view/telescope_setting.h"
#include "telescope_home/view/telescope_status_page.h"
#include "util/event_bus.h"
#include "util/preferences.h"
#include "util/timings.h"
#include "widget/button_dialog.h"
#include "widget/dialog_button.h"
#include "widget/dialog_layer.h"
#include "widget/loading_veil.h"
#include "widget/progress_indicator_dialog.h"
#include "widget/show_in_folder.h"
#include "widget/snack_bar.h"
#include "widget/transfer_report_dialog.h"
#include "widget/unified_text_field.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

using namespace std::chrono_literals;
namespace tr = telescope_rules;

namespace {

// A discovery manager whose PC may or may not do 5 GHz.
class Fake5G : public DeviceDiscoverManager {
 public:
  // supports5G() returns this flag as it stands when asked, so a test can change the PC's ability
  // in mid-run. One object serves all tests, and init() sets the flag back to true after
  // bandChange() has cleared it.
  bool can5G = true;
  void startDiscover() override {}
  void stopDiscover() override {}
  void connectFromDiscover(const QString&, const QString&) override {}
  bool supports5G() const override { return can5G; }
  bool isDiscovering() const override { return false; }
};

// Clicks the middle of the widget. QVERIFY returns only from this helper: a null widget, such as a
// button that was not found, is recorded as a failure here while the calling test carries on with
// its next line.
void tap(QWidget* w) {
  QVERIFY(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Looked up afresh on every call, because one dialog may replace another between two steps. It
// dereferences the current main window, so it needs the window that exists between init() and
// cleanup().
QWidget* topDialog() {
  return MainWindow::current()->dialogLayer()->topDialog();
}

// Returns null both when no dialog is open and when no button has exactly this text, so a
// QTRY_VERIFY can poll it while a dialog is still opening. Searching the top dialog alone keeps
// its "Upgrade" or "Delete" apart from the page's button of that name.
DialogButton* dialogButton(const QString& text) {
  QWidget* top = topDialog();
  if (!top) return nullptr;
  for (auto* b : top->findChildren<DialogButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// Matches a whole label, or in rich text a whole run between two tags. "Motor firmware 1.0.3 →
// 1.1.0" is found when it fills its own block, but not when it is only part of a longer line. The
// text is escaped before the search because the label holds it in escaped form.
bool dialogShows(const QString& text) {
  QWidget* top = topDialog();
  if (!top) return false;
  // A body text is escaped into a line-height block.
  for (auto* l : top->findChildren<QLabel*>())
    if (l->text() == text ||
        (l->textFormat() == Qt::RichText &&
         l->text().contains(QLatin1Char('>') + text.toHtmlEscaped() + QLatin1Char('<'))))
      return true;
  return false;
}

// Reads the message at the moment of the call, so the tests wrap it in QTRY_COMPARE where the
// message follows an answer from the telescope, and compare it directly where the page decides on
// its own.
QString snack() {
  return SnackBar::currentText(MainWindow::current());
}

// Does nothing unless the variable names a folder, so the tests must not depend on it. The folder
// is created on demand, and a picture of the same name from an earlier run is replaced.
void shot(const QString& name) {
  const QString dir = qEnvironmentVariable("TELVANE_SCREENSHOT_DIR");
  if (dir.isEmpty() || !MainWindow::current()) return;
  QDir().mkpath(dir);
  MainWindow::current()->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace

class TelescopeSettingPageTest : public QObject {
  Q_OBJECT

  QTemporaryDir _dir;
  // The value of TMPDIR before the tests moved it, put back by cleanupTestCase().
  QByteArray _savedTmpdir;
  // One simulator serves the whole class, so what a test does to it reaches the next test unless
  // init() puts it back. The media files on disk are generated once and are not restored between
  // tests.
  std::unique_ptr<Simulator> _sim;
  // Built anew by init() for each test and for each data row, and destroyed by cleanup().
  std::unique_ptr<AppFixture> _app;
  // Registered by address as the discovery manager, so cleanup() takes the registration back
  // before this object can go.
  Fake5G _discover;
  // Borrowed pointers into the page tree of the current window. cleanup() clears them right after
  // the window is destroyed, and init() finds them again.
  TelescopeHomeView* _home = nullptr;
  TelescopeSettingPage* _settings = nullptr;

  // Finds a button by its accessible name among those visible relative to the home view, so a
  // hidden button with the same name does not count. Null is a useful answer too:
  // upgradeEndToEnd() uses it to show that the upgrade button has gone.
  QAbstractButton* button(const QString& accessibleName) const {
    for (auto* b : _home->findChildren<QAbstractButton*>())
      if (b->accessibleName() == accessibleName && b->isVisibleTo(_home)) return b;
    return nullptr;
  }
  // Goes through the menu as a user would. Page index 1 is the settings page, and buttons on that
  // page can be found by button() only after this step.
  void openSettings() {
    tap(_home->menuItem(TelescopeTab::setting));
    QCOMPARE(_home->currentPage(), 1);
  }
  // Downloads the newer packages with the app's own update code, as the upgrade page does.
  void downloadPackages() {
    // Versions 1.1.0 and 1.3.0 are above the 1.0.3 and 1.2.0 that the simulated telescope reports
    // by default, which is why the settings page later offers an upgrade. The two packages differ
    // in fill byte and length, so a test can tell which one arrived.
    SimUpdateServer* update = _sim->updateServer();
    const auto motor = MAINVER::fromJson(
        update->addPackage("/fw/SIM_MOTOR_1.1.0.bin", QByteArray(200000, 'm'), "1.1.0"));
    const auto camera = MAINVER::fromJson(
        update->addPackage("/fw/SIM_CAM_1.3.0.bin", QByteArray(600000, 'c'), "1.3.0"));
    UpdateServerClient repository;
    // The callbacks set one of these two variables. Waiting for either ends the wait at once on a
    // failure, and the next check then prints the reason instead of a bare timeout.
    bool done = false;
    QString error;
    repository.downloadUpgradeFiles(
        QStringLiteral("SIM_CAM"), camera, motor, QStringLiteral("SIM_MOTOR"),
        [&](const QString& e) { error = e; }, [](qint64, qint64) {}, [&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done || !error.isEmpty(), 20000);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // One entry for the camera and one for the motor must be in the preferences. This download
    // runs once for the class, and the upgrade tests rely on its result without downloading again.
    QCOMPARE(UpgradeInfo::listFromText(Preferences::instance().getString(
                                           QString::fromLatin1(UpgradeInfo::kPreferencesKey)))
                 .size(),
             2);
  }

 private Q_SLOTS:
  // The order counts: TMPDIR is moved before anything is downloaded, the media exist before the
  // simulator is given their folder, and the simulator is started before its update port is read.
  void initTestCase() {
    useTestEnvironment();
    _savedTmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", _dir.path().toUtf8());  // the package folder is the test's own
    // The generated folder is also the simulator's media root. exportAllData() can therefore
    // compare the exported files with the originals on disk, and deleteAllData() can watch the
    // same folder become empty.
    MediaSetPlan spec;
    spec.videoSize = 256 << 10;
    MediaGenerator::generate(_dir.path() + QStringLiteral("/media"), spec);
    Simulator::Options options;
    options.mediaRoot = _dir.path() + QStringLiteral("/media");
    options.packagesRoot = _dir.path() + QStringLiteral("/packages");
    _sim = std::make_unique<Simulator>(options);
    QVERIFY(_sim->start());
    // These periods set the pace of the simulated upgrade and power-off. The timeouts in the tests
    // below, 15 and 20 seconds for an upgrade, have to leave room for them.
    _sim->command().setUpgradeStepPeriod(30ms);
    _sim->command().setPowerOffDelay(20ms);
    // init() sets the endpoints for each test, but the download below runs before the first init()
    // and needs the update server's address already.
    EndpointOverride o;
    o.updateServerBase = QStringLiteral("http://127.0.0.1:") + QString::number(_sim->updatePort());
    Endpoints::setOverride(o);
    downloadPackages();
  }
  void cleanupTestCase() {
    _sim.reset();
    Endpoints::clearOverride();
    qputenv("TMPDIR", _savedTmpdir);
  }

  void init() {
    // Set before the app and the client are created, so they start with the short delays.
    // bandChange() depends on asyncCommandDelay: it waits 100 ms to show that no command goes out,
    // which proves something only while this delay stays well below that.
    Timings t;
    t.asyncCommandDelay = 30ms;
    t.bandRequestDelay = 10ms;
    t.reconnectDelay = 100ms;
    t.startupExchangeDelay = 10ms;
    Timings::set(t);
    _app = std::make_unique<AppFixture>();
    // No substitute client may stay installed, since these tests talk to the simulator through the
    // real one. Resetting the shared client keeps the connection state of the previous test out of
    // this one.
    CmdClient::setInstance(nullptr);
    CmdClientImpl::resetShared();
    // Starts from the override in force and changes two fields, so whatever else it holds is kept.
    EndpointOverride o = Endpoints::override_();
    o.updateServerBase = QStringLiteral("http://127.0.0.1:") + QString::number(_sim->updatePort());
    o.firmwarePort = 0;  // any free port: the package addresses carry it
    Endpoints::setOverride(o);
    pointEndpointsAt(*_sim);
    DeviceDiscoverManager::setInstance(&_discover);
    _discover.can5G = true;
    // shutDownTwoAnswers() leaves the telescope powered off, and upgradeEndToEnd() leaves it with
    // the new versions, for which no upgrade is offered. Power, reported values and upgrade faults
    // are therefore put back here. Refusing connections is not, so a test that turns it on must
    // turn it off itself.
    _sim->command().powerOn();
    _sim->command().values() = SimTelescopeValues{};
    _sim->command().setUpgradeFailure({});
    _sim->command().setUpgradeFault(SimCommandServer::UpgradeFault::none);
    // The device is named first and the connection awaited before the app is built, so the pages
    // come up on a live link.
    DeviceConnectionManager::instance().setCurrentDevice(Device::wifi(QStringLiteral("STL_SIM01")));
    test_support::awaitTask(CmdClient::instance().connect(QStringLiteral("10.0.0.1"), true));
    QVERIFY(CmdClient::instance().isConnected());
    _app->build();
    auto* flow = new TelescopeFlow;
    _app->nav()->pushPage(QStringLiteral("telescope"), flow);
    // The flow creates its home view, so the view can be looked up only once the flow exists. The
    // settings page is then taken from the view rather than searched for.
    _home = flow->findChild<TelescopeHomeView*>();
    QVERIFY(_home);
    _settings = _home->settingPage();
    // A filled name row shows that the settings page has its device, so each test starts from a
    // page that is ready.
    QTRY_COMPARE(_settings->rowValue(QStringLiteral("Telescope Name")),
                 QStringLiteral("STL_SIM01"));
  }
  void cleanup() {
    // The window goes first, while the client, the discovery manager and the event bus that its
    // pages may use still exist. Timings are restored last, after everything that ran with them
    // has been taken down.
    _app->window.reset();
    _home = nullptr;
    _settings = nullptr;
    CmdClient::instance().disconnect();
    CmdClientImpl::resetShared();
    DeviceDiscoverManager::setInstance(nullptr);
    _app.reset();
    EventBus::resetInstance();
    Timings::reset();
  }

  // The left column and the status page follow the telescope and its link.
  void statusPageFollowsTheLink() {
    QTRY_COMPARE(_home->shownName(), QStringLiteral("STL_SIM01"));
    // Left to right: Wi-Fi, storage, motor, battery. The text lines below have another order,
    // starting with the battery.
    QTRY_COMPARE(_home->statusIcons()->shownIcons(),
                 (QStringList{QStringLiteral("wifi_4_4"), QStringLiteral("storage_3_8"),
                              QStringLiteral("motor_connected"), QStringLiteral("battery_4_4")}));
    QTRY_COMPARE(_home->statusIcons()->band(), QStringLiteral("2.4G"));
    // Beside the pictures, the numbers: as text, as each line's tooltip and accessible name, and
    // as the pictures' tooltips.
    const QStringList numbers{
        QStringLiteral("Battery 80 %"), QStringLiteral("Storage 35 % used, 65 % free"),
        QStringLiteral("Wi-Fi 2.4G, signal 90 %"), QStringLiteral("Motor connected"),
        QStringLiteral("Firmware: camera 1.2.0, motor 1.0.3")};
    QTRY_COMPARE(_home->numbers()->shownTexts(), numbers);
    // The bar shows the used share, 35, not the free 65.
    QCOMPARE(_home->numbers()->storageBar(), std::optional<int>(35));
    for (const char* name :
         {"BatteryText", "StorageText", "WifiText", "MotorText", "FirmwareText"}) {
      QLabel* line = _home->numbers()->line(QLatin1String(name));
      QVERIFY(line->isVisible());
      QCOMPARE(line->accessibleName(), line->text());
      QCOMPARE(line->toolTip(), line->text());
    }
    TelescopeStatusIcons* icons = _home->statusIcons();
    QStringList tips;
    // Probes a point inside each picture: slots lie 42 pixels apart, so x is 15, 57, 99 and 141.
    for (int slot = 0; slot < 4; ++slot) tips << icons->toolTipAt(QPoint(slot * 42 + 15, 20));
    QCOMPARE(tips, (QStringList{numbers.at(2), numbers.at(1), numbers.at(3), numbers.at(0)}));
    // A new report moves the numbers.
    _sim->command().values().battery = QStringLiteral("15");
    _sim->command().values().motor = QStringLiteral("2");
    // Changing the simulator's values alone does not touch the page. The new numbers show once the
    // next status report has come in, hence the waiting comparisons.
    QTRY_COMPARE(_home->numbers()->line(QStringLiteral("BatteryText"))->text(),
                 QStringLiteral("Battery 15 %"));
    QTRY_COMPARE(_home->numbers()->line(QStringLiteral("MotorText"))->text(),
                 QStringLiteral("Motor disconnected"));
    TelescopeStatusPage* status = _home->statusPage();
    QCOMPARE(status->badgeText(), QStringLiteral("CONNECTED"));
    QVERIFY(!status->illustrationDimmed());
    QCOMPARE(status->illustration(), QStringLiteral("telescope_connected"));
    QVERIFY(_home->menuItem(TelescopeTab::status)->isSelected());
    shot(QStringLiteral("status_connected"));

    // The disconnected state can pass between two polls of a QTRY check, so every change is
    // recorded from the signal. The order of the states can then be checked afterwards.
    QList<DeviceConnectStatus> seen;
    connect(_home->controller(), &TelescopeHomeController::linkStatusChanged, this,
            [&](DeviceConnectStatus s) {
              seen << s;
              // Retries may repeat both states. These conditions take a picture only up to the
              // first attempt to reconnect, so later rounds do not overwrite it.
              if (s == DeviceConnectStatus::disconnect &&
                  !seen.contains(DeviceConnectStatus::connecting))
                shot(QStringLiteral("status_down"));
              if (s == DeviceConnectStatus::connecting &&
                  seen.count(DeviceConnectStatus::connecting) == 1)
                shot(QStringLiteral("status_connecting"));
            });
    // Refusal comes before the drop. The other way round, the client could be back after its 100
    // ms delay, and the CONNECTING state might not last long enough to be seen.
    _sim->command().setRefuseConnections(true);
    _sim->command().dropConnections();
    QTRY_VERIFY(seen.contains(DeviceConnectStatus::disconnect));
    QTRY_COMPARE(status->badgeText(), QStringLiteral("CONNECTING"));
    QVERIFY(status->illustrationDimmed());
    QCOMPARE(status->illustration(), QStringLiteral("search_no_results_telvane"));
    // The loss itself must be announced before the first attempt to reconnect.
    QCOMPARE(seen.first(), DeviceConnectStatus::disconnect);
    _sim->command().setRefuseConnections(false);
    QTRY_COMPARE_WITH_TIMEOUT(status->badgeText(), QStringLiteral("CONNECTED"), 15000);
    QVERIFY(!status->illustrationDimmed());
  }

  void bandChange() {
    openSettings();
    shot(QStringLiteral("settings"));
    // Mode "1" is 2.4G and "2" is 5G, as the steps below show. The test waits for the telescope's
    // mode to arrive, because the tap on the current band means something only once the page knows
    // it.
    QTRY_COMPARE(_settings->bloc()->state().wifiFreqMode, std::optional(QStringLiteral("1")));
    _sim->command().clearReceived();
    tap(button(QStringLiteral("WIFI Frequency 2.4G")));  // already the band: nothing happens
    QVERIFY(!_settings->isBusy());
    tap(button(QStringLiteral("WIFI Frequency 5G")));
    // Checked without waiting: the page must be busy as soon as the click returns, before the
    // telescope has answered.
    QVERIFY(_settings->isBusy());
    QTRY_COMPARE(snack(), QStringLiteral("Successfully switched WiFi frequency!"));
    QTRY_COMPARE(_settings->bloc()->state().wifiFreqMode, std::optional(QStringLiteral("2")));
    QVERIFY(!_settings->isBusy());
    // The page's state and the simulator's own value are checked separately, so a page that merely
    // assumes success would not pass.
    QCOMPARE(_sim->command().values().wifiMode, QStringLiteral("2"));
    QTRY_COMPARE(_home->statusIcons()->band(), QStringLiteral("5G"));

    // Back to 2.4G, then a PC without 5 GHz cannot switch.
    tap(button(QStringLiteral("WIFI Frequency 2.4G")));
    QTRY_COMPARE(_settings->bloc()->state().wifiFreqMode, std::optional(QStringLiteral("1")));
    _discover.can5G = false;
    _sim->command().clearReceived();
    tap(button(QStringLiteral("WIFI Frequency 5G")));
    // Compared at once, since the page refuses by itself and has no answer to wait for.
    QCOMPARE(snack(), QStringLiteral("Your Device does not support 5GHz"));
    QVERIFY(!_settings->isBusy());
    QTest::qWait(100);  // longer than the command delay: nothing may go out
    // The log was cleared just before the tap, so a band command found here can only come from the
    // refused switch. Other messages, such as status requests, may be in it and are ignored.
    for (const QString& m : _sim->command().received())
      QVERIFY2(!m.contains(QLatin1String("wifi_freq_set")), qPrintable(m));
  }

  // The telescope refuses a first power-off (unfinished processes); confirming again shuts down.
  void shutDownTwoAnswers() {
    openSettings();
    // Makes the simulator answer the first power-off with a refusal, which leads to the second
    // question.
    _sim->command().values().busy = true;
    tap(button(QStringLiteral("Shut Down")));
    QTRY_VERIFY(dialogShows(QStringLiteral("Do you want to shut down now?")));
    shot(QStringLiteral("dialog_shutdown"));
    // Cancelling must put the state back to initial, and the next tap must ask again from the
    // beginning.
    tap(dialogButton(QStringLiteral("Cancel")));
    QCOMPARE(_settings->bloc()->state().shutDownStatus, ShutDownStatus::initial);
    tap(button(QStringLiteral("Shut Down")));
    QTRY_VERIFY(dialogButton(QStringLiteral("Yes")));
    tap(dialogButton(QStringLiteral("Yes")));
    QVERIFY(_settings->isBusy());
    // Both questions have a "Yes" button. Waiting for the second text makes sure that the next tap
    // lands on the second dialog and not on the first one still closing.
    QTRY_VERIFY(
        dialogShows(QStringLiteral("There are unfinished processes,continue shutting down?")));
    shot(QStringLiteral("dialog_shutdown_again"));
    tap(dialogButton(QStringLiteral("Yes")));
    QTRY_COMPARE(snack(), QStringLiteral("Shut down success!"));
    QTRY_VERIFY(_sim->command().isPoweredOff());
    // The confirmed power-off carries opt "2" and must go out exactly once. The comparison covers
    // the whole message with its line end.
    QCOMPARE(
        _sim->command().countReceived(QStringLiteral("{\"cmd\":\"poweroff\",\"opt\":\"2\"}\n")), 1);
  }

  void passwordChangeAndReset() {
    openSettings();
    tap(button(QStringLiteral("Modify")));
    QTRY_VERIFY(topDialog());
    auto* field = topDialog()->findChild<UnifiedTextField*>();
    QVERIFY(field);
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    // The spaces at both ends are deliberate: the telescope must receive the password exactly as
    // typed, without trimming.
    QTest::keyClicks(field, QStringLiteral(" new pass "));
    shot(QStringLiteral("dialog_modify_password"));
    tap(dialogButton(QStringLiteral("Modify")));
    QTRY_COMPARE(snack(), QStringLiteral("Modify password success!"));
    QCOMPARE(_sim->command().values().password, QStringLiteral(" new pass "));

    tap(button(QStringLiteral("Reset")));
    QTRY_VERIFY(dialogShows(QStringLiteral("Do you want to reset password?")));
    shot(QStringLiteral("dialog_reset_password"));
    tap(dialogButton(QStringLiteral("Yes")));
    QTRY_COMPARE(snack(), QStringLiteral("Reset password success!"));
    QCOMPARE(_sim->command().values().password, _sim->command().values().factoryPassword);
  }

  void exportAllData() {
    openSettings();
    QTemporaryDir target;
    // Replaces the system's folder dialog, which a test cannot operate, and answers only to the
    // expected title. It captures the local target by reference, so it has to be removed before
    // this function returns.
    TelescopeSettingPage::directoryPicker() = [&](QWidget*, const QString& title) {
      return title == QStringLiteral("Choose directory") ? target.path() : QString();
    };
    tap(button(QStringLiteral("Export")));
    QTRY_VERIFY(dialogShows(QStringLiteral("Export All Data")));
    shot(QStringLiteral("dialog_export"));
    tap(dialogButton(QStringLiteral("Export")));
    // The export dialog may not exist until the export starts, so the pointer is tested before it
    // is used.
    QTRY_VERIFY(_settings->exportDialog() && _settings->exportDialog()->isShowing());
    shot(QStringLiteral("export_progress"));
    QTRY_COMPARE_WITH_TIMEOUT(snack(), ExportAllData::kExportSuccess, 20000);
    QVERIFY(!_settings->exportDialog()->isShowing());
    const QString media = _dir.path() + QStringLiteral("/media");
    const QString out = target.path() + QStringLiteral("/TELVANE");
    // The lists of relative paths are compared first, which catches missing and extra files alike.
    // The contents are then compared byte for byte.
    for (const char* part : {"/Pictures", "/Videos"}) {
      const QStringList files = filesBelow(media + QString::fromLatin1(part));
      QVERIFY(!files.isEmpty());
      QCOMPARE(filesBelow(out + QString::fromLatin1(part)), files);
      for (const QString& f : files)
        QCOMPARE(fileBytes(out + QString::fromLatin1(part) + QLatin1Char('/') + f),
                 fileBytes(media + QString::fromLatin1(part) + QLatin1Char('/') + f));
    }
    // The ending counts what is on this PC by kind, names the TELVANE folder and opens it.
    auto* report = qobject_cast<TransferReportDialog*>(topDialog());
    QVERIFY(report);
    // Files under Pictures count as RAWs when they end in ".raw" and as pictures otherwise: one
    // .jpg with its .raw gives 1 picture and 1 RAW.
    int pictures = 0, raws = 0, videos = 0;
    for (const QString& f : filesBelow(media + QStringLiteral("/Pictures")))
      ++(f.endsWith(QStringLiteral(".raw")) ? raws : pictures);
    videos = int(filesBelow(media + QStringLiteral("/Videos")).size());
    // Turns the label's rich text into plain text, so the checks do not depend on its markup. Only
    // the beginning and the end are compared; what stands between the counts and the folder is
    // left open.
    QTextDocument doc;
    doc.setHtml(report->contentLabel()->text());
    const QString facts = doc.toPlainText();
    QVERIFY2(facts.startsWith(QStringLiteral("%1 pictures, %2 RAWs, %3 videos, ")
                                  .arg(pictures)
                                  .arg(raws)
                                  .arg(videos)) &&
                 facts.endsWith(QStringLiteral("Folder: ") + QDir::toNativeSeparators(out)),
             qPrintable(facts));
    QVERIFY(report->actionButton(QStringLiteral("Delete copied files from the telescope")));
    QStringList opened;
    // Records the folder instead of opening a window on the desktop. The opener captures a local
    // variable, so it is removed straight after the tap.
    show_in_folder::setOpener([&](const QString& folder) {
      opened << folder;
      return true;
    });
    shot(QStringLiteral("export_ending"));
    tap(report->actionButton(QStringLiteral("Show in folder")));
    show_in_folder::setOpener({});
    QCOMPARE(opened, QStringList{out});
    // "Delete copied files" from an export's ending asks with the plan: every album's pictures
    // with their RAWs, every video folder's videos; Escape keeps them all.
    QTRY_VERIFY(!topDialog());
    // Sends the request straight to the bloc with the export folder, because the report dialog has
    // already closed. Its own button for this was only checked for being there.
    _settings->bloc()->add(DeleteCopiedPlanRequested{out});
    QTRY_VERIFY(dialogShows(QStringLiteral("Attention: the deleted files can't be restored!")));
    auto* ask = qobject_cast<ButtonDialog*>(topDialog());
    QVERIFY(ask);
    QCOMPARE(ask->titleLabel()->text(), QStringLiteral("Delete copied files from the telescope?"));
    doc.setHtml(ask->contentLabel()->text());
    const QString asked = doc.toPlainText();
    // Everything was exported, so the plan must not list files that stay behind.
    QVERIFY2(asked.contains(QStringLiteral(" pictures with their RAWs, ")) &&
                 asked.contains(QStringLiteral(" videos, ")) &&
                 !asked.contains(QStringLiteral("These stay on the telescope:")),
             qPrintable(asked));
    QTest::keyClick(ask, Qt::Key_Escape);
    QTRY_VERIFY(!topDialog());
    QCOMPARE(filesBelow(media + QStringLiteral("/Pictures")).size(), pictures + raws);
    TelescopeSettingPage::directoryPicker() = nullptr;
  }

  // The upgrade ends with a failure snack bar when the telescope refuses it or the link goes.
  void upgradeFailures_data() {
    // The first two rows vary the telescope's answer code, the third loses the link instead.
    // init() and cleanup() run around each row, so no row sees the state of another.
    QTest::addColumn<QString>("ret");
    QTest::addColumn<bool>("dropLink");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ret 4") << QStringLiteral("4") << false << tr::kUpgradeFailed;
    QTest::newRow("low battery") << QStringLiteral("5") << false
                                 << QStringLiteral(
                                        "The battery voltage is low and cannot be upgraded.");
    QTest::newRow("link lost") << QString() << true << tr::kLinkLost;
  }
  void upgradeFailures() {
    QFETCH(QString, ret);
    QFETCH(bool, dropLink);
    QFETCH(QString, expected);
    _sim->command().setUpgradeFailure(ret);
    if (dropLink) {
      // The fault cuts the link during the upgrade, and the refusal keeps the client from coming
      // back. Refusing affects only new connections, so the present link still carries the steps
      // up to the upgrade.
      _sim->command().setUpgradeFault(SimCommandServer::UpgradeFault::dropLink);
      _sim->command().setRefuseConnections(true);
    }
    openSettings();
    QTRY_VERIFY(_settings->upgradeOffered());
    tap(button(QStringLiteral("Upgrade")));
    QTRY_VERIFY(dialogButton(QStringLiteral("Upgrade")));
    tap(dialogButton(QStringLiteral("Upgrade")));
    QTRY_COMPARE_WITH_TIMEOUT(snack(), expected, 15000);
    QVERIFY(!_settings->upgradeDialog()->isShowing());
    // A failed run must leave the telescope on its old motor version.
    QCOMPARE(_sim->command().values().motorVer, SimTelescopeValues{}.motorVer);
    // Undone here because init() does not do it, and the next test could not connect otherwise.
    _sim->command().setRefuseConnections(false);
  }

  // A telescope that stops reporting during the upgrade (connected, status reports still
  // coming): after the limit the run fails with a message that says what to do, the progress
  // dialog (which has no cancel button) closes and the PC stops serving the packages.
  void silentTelescopeEndsTheUpgrade() {
    // Copies the timings in force and changes only the limit, before the upgrade starts. cleanup()
    // restores the defaults.
    Timings t = Timings::current();
    t.upgradeReportLimit = 2000ms;
    Timings::set(t);
    _sim->command().setUpgradeFault(SimCommandServer::UpgradeFault::silent);
    openSettings();
    QTRY_VERIFY(_settings->upgradeOffered());
    tap(button(QStringLiteral("Upgrade")));
    QTRY_VERIFY(dialogButton(QStringLiteral("Upgrade")));
    tap(dialogButton(QStringLiteral("Upgrade")));
    // The dialog and the file server must both be there as soon as the click returns, so neither
    // check waits.
    QVERIFY(_settings->upgradeDialog()->isShowing());
    QVERIFY(_settings->bloc()->fileServer());
    // The address is taken now because the server is gone after the failure. Its port was picked
    // freely and cannot be known in any other way.
    const QUrl served(_settings->bloc()->fileServer()->baseUrl());
    QTRY_COMPARE_WITH_TIMEOUT(snack(), tr::kUpgradeSilent, 20000);
    QVERIFY(!_settings->upgradeDialog()->isShowing());
    QCOMPARE(_settings->bloc()->state().upgradeStatus, UpgradeStatus::failure);
    QVERIFY(!_settings->bloc()->fileServer());
    // A cleared pointer alone would not prove that the port is closed, so a real connection is
    // tried and must fail.
    QTcpSocket probe;
    probe.connectToHost(served.host(), static_cast<quint16>(served.port()));
    QVERIFY(!probe.waitForConnected(3000));
    QVERIFY(CmdClient::instance().isConnected());  // the link itself stayed up
  }

  void upgradeEndToEnd() {
    // The downloaded upgrade is announced, with its versions, when the telescope connects.
    QTRY_COMPARE(snack(),
                 QStringLiteral("A firmware upgrade is ready for STL_SIM01: Motor firmware "
                                "1.0.3 → 1.1.0, Camera firmware 1.2.0 → 1.3.0. Open "
                                "Telescope Setting and choose Upgrade."));
    openSettings();
    QTRY_VERIFY(_settings->upgradeOffered());
    QVERIFY(button(QStringLiteral("Upgrade")));
    tap(button(QStringLiteral("Upgrade")));
    QTRY_VERIFY(dialogShows(QStringLiteral("Do you want to upgrade now?")));
    QVERIFY(dialogShows(QStringLiteral("Motor firmware 1.0.3 → 1.1.0")));
    QVERIFY(dialogShows(QStringLiteral("Camera firmware 1.2.0 → 1.3.0")));
    QVERIFY(dialogShows(QStringLiteral("Do not turn off the power during the upgrade process!")));
    shot(QStringLiteral("dialog_upgrade"));
    tap(dialogButton(QStringLiteral("Upgrade")));
    // The pointer is kept to follow one dialog through the run: shown at once, then naming the
    // motor, then moving, and hidden at the end.
    ProgressIndicatorDialog* progress = _settings->upgradeDialog();
    QVERIFY(progress && progress->isShowing());
    QVERIFY(!progress->showCancelButton());
    QTRY_COMPARE(progress->title(), QStringLiteral("Upgrading motor, please wait..."));
    QTRY_VERIFY(progress->progress() > 0);
    shot(QStringLiteral("upgrade_progress"));
    QTRY_COMPARE_WITH_TIMEOUT(snack(), tr::kUpgradeSuccess, 20000);
    QVERIFY(!progress->isShowing());
    QCOMPARE(_sim->command().values().motorVer, QStringLiteral("1.1.0"));
    QCOMPARE(_sim->command().values().firmwareVer, QStringLiteral("1.3.0"));
    // The motor is upgraded first, so the last package received is the camera's: 600000 bytes of
    // 'c', as downloadPackages() made it.
    QCOMPARE(_sim->command().lastUpgradePackage(), QByteArray(600000, 'c'));
    // The telescope reports its new versions, and nothing newer is offered any more.
    QTRY_COMPARE(_settings->rowValue(QStringLiteral("Firmware")), QStringLiteral("1.3.0"));
    QCOMPARE(_settings->rowValue(QStringLiteral("Motor")), QStringLiteral("1.1.0"));
    // The offer comes from comparing versions, so it goes away once 1.1.0 and 1.3.0 are reported.
    QTRY_VERIFY(!_settings->upgradeOffered());
    QVERIFY(!button(QStringLiteral("Upgrade")));
  }

  // Deletes everything after the phrase is typed exactly; another case deletes nothing.
  void deleteAllData() {
    // This test has to stay last. Qt Test runs the slots in the order of their declaration, and
    // this one empties the media folder that exportAllData() needs.
    openSettings();
    // Counted rather than flagged: a total of 1 after both rounds shows that the wrong phrase
    // published nothing and the right one published once.
    int deleted = 0;
    auto subscription = EventBus::instance().subscribe<AllDataDeleted>(
        this, [&](const AllDataDeleted&) { ++deleted; });
    const QString pictures = _dir.path() + QStringLiteral("/media/Pictures");
    QVERIFY(!filesBelow(pictures).isEmpty());
    // The wrong phrase comes first, while there are still files whose survival can be checked. Its
    // capital D also marks that round for the pictures and checks inside the loop.
    for (const QString& typed :
         {QStringLiteral("Delete All Data"), QStringLiteral("delete all data")}) {
      tap(button(QStringLiteral("Delete")));
      QTRY_VERIFY(dialogShows(QStringLiteral("Delete All Data")));
      if (typed.startsWith(QLatin1Char('D'))) shot(QStringLiteral("dialog_delete"));
      tap(dialogButton(QStringLiteral("Delete")));
      // The first "Delete" leads to a second dialog with the text field. Waiting for the field,
      // and not just for a dialog, avoids typing into the first one.
      QTRY_VERIFY(topDialog() && topDialog()->findChild<UnifiedTextField*>());
      QTest::keyClicks(topDialog()->findChild<UnifiedTextField*>(), typed);
      if (typed.startsWith(QLatin1Char('D'))) shot(QStringLiteral("dialog_delete_phrase"));
      tap(dialogButton(QStringLiteral("Delete")));
      if (typed.startsWith(QLatin1Char('D'))) {
        QTRY_COMPARE(snack(), tr::kDeletePhraseWrong);
        QVERIFY(!filesBelow(pictures).isEmpty());
      }
    }
    // Belongs to the second round, whose result is not awaited inside the loop.
    QTRY_COMPARE(snack(), tr::kDeleteAllSuccess);
    QTRY_COMPARE(deleted, 1);
    QVERIFY(filesBelow(pictures).isEmpty());
  }
};

// Supplies the program's entry point for this class. The .moc include after it is needed because a
// Q_OBJECT class is defined in a .cpp file.
TELVANE_TEST_MAIN(TelescopeSettingPageTest)
#include "telescope_setting_page_test.moc"
