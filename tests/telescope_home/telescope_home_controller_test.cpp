// The telescope tab's owner, without a window: it follows the link through the command client's
// signals (beside any other listener), turns the telescope's reports into the state machine's
// events, asks for what the pages show, and ends an upgrade run that the reports alone would
// leave open: the link going down, or the telescope falling silent (the file server then stops).
#include "telescope_home/telescope_home_controller.h"

#include "event/update_mobile_info.h"
#include "event/update_pc_firmware_update_info.h"
#include "event/update_power_off_info.h"
#include "event/update_status_info.h"
#include "event/update_wifi_freq.h"
#include "network/endpoints.h"
#include "repository/scopelink_client.h"
#include "repository/update_server_client.h"
#include "support/fake_cmd_client.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "telescope_home/bloc/telescope_home_bloc.h"
#include "telescope_home/model/firmware_file_server.h"
#include "telescope_home/model/telescope_rules.h"
#include "util/event_bus.h"
#include "util/timings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
namespace tr = telescope_rules;

Q_DECLARE_METATYPE(DeviceConnectStatus)

namespace {

TelescopeHomeBloc* newBloc() {
  auto client = std::make_shared<ScopeLinkClient>(QStringLiteral("http://127.0.0.1:1/fm.cgi"));
  return new TelescopeHomeBloc(client);
}

UpdatePCFirmwareUpdateInfo progressReport(const char* percent) {
  return UpdatePCFirmwareUpdateInfo{
      PCFirmwareUpdateInfo{.progressBar = QString::fromLatin1(percent), .status = {}, .ret = {}}};
}

}  // namespace

class TelescopeHomeControllerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> _tmp;
  QByteArray _savedTmpdir;
  std::unique_ptr<FakeCmdClient> _cmd;
  std::unique_ptr<TelescopeHomeController> _controller;

  TelescopeHomeBloc& bloc() { return *_controller->bloc(); }

  // A package of the kind ("camera" or "motor") in the package folder, chosen for the run, with
  // the file server started; then the step begins. The camera step sends its command at once,
  // the motor step after Timings::asyncCommandDelay.
  void startStep(const QString& type) {
    const bool camera = type == QLatin1String("camera");
    const QString dir = UpdateServerClient::upgradeFolder() + QStringLiteral("/P");
    QDir().mkpath(dir);
    const QByteArray content(1000, 'c');
    QFile f(dir + QStringLiteral("/p.bin"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    const UpgradeInfo package{
        .type = type,
        .name = QStringLiteral("P"),
        .ver = QStringLiteral("2"),
        .md5 =
            QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()),
        .path = f.fileName()};
    bloc().add(camera ? SetCurrentUpgradeInfo{package, std::nullopt}
                      : SetCurrentUpgradeInfo{std::nullopt, package});
    bloc().add(StartHttpd{});
    QTRY_COMPARE(bloc().state().upgradeStatus, UpgradeStatus::prepare);
    QVERIFY(bloc().fileServer());
    bloc().add(
        StartUpgrade{camera ? UpgradeStatus::mainUpgrading : UpgradeStatus::mcuUpgrading, 0.0, {}});
  }
  void startCameraStep() {
    startStep(QStringLiteral("camera"));
    QTRY_COMPARE(_cmd->sent.size(), 1);
  }

 private Q_SLOTS:
  void initTestCase() {
    useTestEnvironment();
    _savedTmpdir = qgetenv("TMPDIR");
  }
  void init() {
    _tmp = std::make_unique<QTemporaryDir>();
    qputenv("TMPDIR", _tmp->path().toUtf8());
    Timings t;
    t.asyncCommandDelay = 10ms;
    t.bandRequestDelay = 10ms;
    Timings::set(t);
    _cmd = std::make_unique<FakeCmdClient>();
    CmdClient::setInstance(_cmd.get());
    Endpoints::setOverride(EndpointOverride{.host = QStringLiteral("127.0.0.1"),
                                            .firmwarePort = 0,
                                            .firmwareBindHost = QStringLiteral("127.0.0.1")});
    _controller = std::make_unique<TelescopeHomeController>(newBloc());
  }
  void cleanup() {
    _controller.reset();
    FirmwareFileServer::stopShared();
    CmdClient::setInstance(nullptr);
    _cmd.reset();
    EventBus::resetInstance();
    Endpoints::clearOverride();
    Timings::reset();
    qputenv("TMPDIR", _savedTmpdir);
    _tmp.reset();
  }

  // The link as the client reports it, read once at the start, then followed through its
  // signals, while another listener (the enter page, the command line) keeps hearing them too.
  void followsTheLinkBesideOtherListeners() {
    _cmd->linkUp = true;
    int othersHeard = 0;
    connect(_cmd.get(), &CmdClient::connected, this, [&othersHeard] { ++othersHeard; });
    QSignalSpy link(_controller.get(), &TelescopeHomeController::linkStatusChanged);
    _controller->start();
    QCOMPARE(bloc().state().deviceConnectStatus, DeviceConnectStatus::connected);
    _cmd->drop();
    QCOMPARE(bloc().state().deviceConnectStatus, DeviceConnectStatus::disconnect);
    _cmd->retry();
    QCOMPARE(bloc().state().deviceConnectStatus, DeviceConnectStatus::connecting);
    _cmd->open();
    QCOMPARE(bloc().state().deviceConnectStatus, DeviceConnectStatus::connected);
    QCOMPARE(othersHeard, 1);
    QCOMPARE(link.size(), 3);
  }

  // One set of subscriptions feeds the one state machine; the device information is asked for
  // once, the band a moment later.
  void reportsReachTheStateMachine() {
    _controller->start();
    QCOMPARE(_cmd->devInfoRequests, 1);
    QTRY_COMPARE(_cmd->wifiFreqRequests, 1);
    StatusInfo device;
    device.deviceName = QStringLiteral("STL_ONE");
    EventBus::instance().fire(UpdateStatusInfo{device});
    EventBus::instance().fire(UpdateMobileInfo{MobileInfo{}});
    EventBus::instance().fire(UpdateWifiFreq{
        WifiFreqInfo{.cmd = QStringLiteral("wifi_freq_get"), .mode = QStringLiteral("2")}});
    QTRY_COMPARE(bloc().state().wifiFreqMode, std::optional(QStringLiteral("2")));
    QCOMPARE(bloc().state().statusInfo, std::optional(device));
    QVERIFY(bloc().state().mobileInfo);
    QCOMPARE(_cmd->devInfoRequests, 1);
  }

  // A first power-off refused while shutting down asks the user; otherwise it is a failure.
  void refusedPowerOff() {
    _controller->start();
    QSignalSpy ask(_controller.get(), &TelescopeHomeController::shutDownAgainRequested);
    const UpdatePowerOffInfo refused{
        PowerOffInfo{.cmd = QStringLiteral("poweroff"), .status = QStringLiteral("fail")}};
    bloc().add(ShutDownStatusChanged{ShutDownStatus::shuttingDown});
    EventBus::instance().fire(refused);
    QTRY_COMPARE(ask.size(), 1);
    bloc().add(ShutDownStatusChanged{ShutDownStatus::shuttingDownSecondTime});
    EventBus::instance().fire(refused);
    QTRY_COMPARE(bloc().state().shutDownStatus, ShutDownStatus::failure);
    QCOMPARE(ask.size(), 1);
  }

  // While the telescope reports, the run goes on past the limit; once it falls silent the run
  // fails with a message that says what to do, and the file server stops.
  void silentTelescopeEndsTheRun() {
    Timings t = Timings::current();
    t.upgradeReportLimit = 1000ms;
    Timings::set(t);
    _controller->start();
    startCameraStep();
    // Reports every 200 ms for longer than the limit keep the run open.
    int reports = 0;
    QTimer reporter;
    connect(&reporter, &QTimer::timeout, this, [&reports] {
      ++reports;
      EventBus::instance().fire(progressReport("10"));
    });
    reporter.start(200ms);
    QTRY_VERIFY_WITH_TIMEOUT(reports >= 7, 10000);
    reporter.stop();
    QCOMPARE(bloc().state().upgradeStatus, UpgradeStatus::mainUpgrading);
    QCOMPARE(bloc().state().progress, 0.1);
    // Then silence.
    QTRY_COMPARE_WITH_TIMEOUT(bloc().state().upgradeStatus, UpgradeStatus::failure, 10000);
    QCOMPARE(bloc().state().message, tr::kUpgradeSilent);
    QCOMPARE(bloc().state().progress, 0.1);
    QVERIFY(!bloc().fileServer());
    // A later report changes nothing (the band report behind it shows it was delivered); a new
    // start serves again.
    EventBus::instance().fire(progressReport("20"));
    EventBus::instance().fire(UpdateWifiFreq{
        WifiFreqInfo{.cmd = QStringLiteral("wifi_freq_get"), .mode = QStringLiteral("1")}});
    QTRY_COMPARE(bloc().state().wifiFreqMode, std::optional(QStringLiteral("1")));
    QCOMPARE(bloc().state().upgradeStatus, UpgradeStatus::failure);
    bloc().add(StartHttpd{});
    QTRY_COMPARE(bloc().state().upgradeStatus, UpgradeStatus::prepare);
    QVERIFY(bloc().fileServer());
  }

  // The limit counts from the step's command, not from the step's start: a command that goes
  // out later than the limit (a busy PC reading the package) still gets its full wait.
  void limitCountsFromTheCommand() {
    Timings t = Timings::current();
    t.upgradeReportLimit = 300ms;
    t.asyncCommandDelay = 900ms;
    Timings::set(t);
    _controller->start();
    startStep(QStringLiteral("motor"));
    QTRY_COMPARE_WITH_TIMEOUT(_cmd->sent.size(), 1, 10000);  // the step was still live
    QTRY_COMPARE(bloc().state().upgradeStatus, UpgradeStatus::failure);
    QCOMPARE(bloc().state().message, tr::kUpgradeSilent);
  }

  // The link going down during a run ends it: no report can come over it.
  void linkLostEndsTheRun() {
    _cmd->linkUp = true;
    _controller->start();
    startCameraStep();
    _cmd->drop();
    QCOMPARE(bloc().state().upgradeStatus, UpgradeStatus::failure);
    QCOMPARE(bloc().state().message, tr::kLinkLost);
    QVERIFY(bloc().fileServer());  // the telescope may still be downloading
  }
};

TELVANE_GUILESS_TEST_MAIN(TelescopeHomeControllerTest)
#include "telescope_home_controller_test.moc"
