// The upgrade state machine against the simulator's update server on loopback: the cached
// telescopes, the version query and its failures, the update decision, and the download with
// progress, success, failure and cancel.
#include "upgrade/bloc/upgrade_bloc.h"
#include "model/upgrade_info.h"
#include "network/dev_info_cache.h"
#include "network/endpoints.h"
#include "repository/update_server_client.h"
#include "sim/sim_update_server.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "upgrade/model/upgrade_plan.h"
#include "util/preferences.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Drives an UpgradeBloc through a real UpdateServerClient against a simulated server, checking
// both the state the bloc settles in and the states it emits on the way. init() builds server,
// client and bloc afresh for each data row, and cleanup() takes them down in the opposite order.
// Every emitted state is copied into _states, which tests clear before the step they want to
// watch. The download tests first run a version query, then turn its versionInfo into a download
// event with upgrade_plan::downloadFor. Preferences and the upgrade folder outlive a single test,
// so init() empties them first.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<MAINVER>)
Q_DECLARE_METATYPE(StatusInfo)

namespace {
// Both installed versions are older than the 1.2.10 that init() publishes, so a query for this
// scope leads to a download of both parts.
const StatusInfo kScope{.deviceName = u"STL_ONE"_s,
                        .cameraName = u"Ravaz Idavo"_s,
                        .motorName = u"Ravaz Motor"_s,
                        .firmwareVer = u"1.2.3"_s,
                        .motorVer = u"1.0.0"_s,
                        .sn = u"SN1"_s};

// The values are passed by position: both names first, then both installed versions in the same
// camera, motor order.
GetLatestVersionRequested requestFor(const StatusInfo& d) {
  return {d.cameraName, d.motorName, d.firmwareVer, d.motorVer};
}

MAINVER ver(const char* v) {
  return MAINVER{.VER = QString::fromLatin1(v)};
}
}  // namespace

class UpgradeBlocTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> _tmp;
  std::unique_ptr<SimUpdateServer> _server;
  std::shared_ptr<UpdateServerClient> _repository;
  std::unique_ptr<UpgradeBloc> _bloc;
  // States in order of emission since makeBloc() or the last clear(), so the first entry is the
  // first reaction to the event added after that.
  QList<UpgradeState> _states;

  // The connection needs no explicit disconnect, because it ends when its sender, the old bloc, is
  // destroyed.
  void makeBloc() {
    _bloc = std::make_unique<UpgradeBloc>(_repository);
    _states.clear();
    connect(_bloc.get(), &BlocBase::stateChanged, this, [this] { _states << _bloc->state(); });
  }
  // Spins the event loop until the query ends either way. A timeout marks the test as failed but
  // returns only from this helper, not from the calling test.
  void query(const GetLatestVersionRequested& request) {
    _bloc->add(request);
    QTRY_VERIFY(_bloc->state().getLatestVersionStatus == GetLatestVersionStatus::success ||
                _bloc->state().getLatestVersionStatus == GetLatestVersionStatus::failure);
  }
  QStringList versionRequests() const {
    QStringList paths;
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves
    // package downloads out of the list.
    for (const auto& r : _server->requests())
      if (r.path.rfind("/ver_", 0) == 0) paths << QString::fromStdString(r.target);
    return paths;
  }
  // A cancelled download counts as ended too, since the bloc reports it as failure.
  bool downloadEnded() const {
    const auto s = _bloc->state().downloadUpgradeFilesStatus;
    return s == DownloadUpgradeFilesStatus::success || s == DownloadUpgradeFilesStatus::failure;
  }

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  void init() {
    Preferences::instance().remove(DevInfoCache::key());
    Preferences::instance().remove(QString::fromLatin1(UpgradeInfo::kPreferencesKey));
    QDir(UpdateServerClient::upgradeFolder()).removeRecursively();
    // Replacing the directory deletes the previous one, which is possible here because cleanup()
    // has already destroyed the server that used it.
    _tmp = std::make_unique<QTemporaryDir>();
    _server = std::make_unique<SimUpdateServer>(_tmp->path());
    QVERIFY(_server->start());
    _server->publishRelease(kScope.cameraName, kScope.motorName, u"1.2.10"_s);
    // The override is in place before the client is constructed, so the client cannot pick up
    // another address, whether it reads the endpoint at construction or per request.
    Endpoints::setOverride(
        EndpointOverride{.updateServerBase = QString::fromStdString(_server->baseUrl())});
    _repository = std::make_shared<UpdateServerClient>();
    makeBloc();
  }

  // The bloc goes before the client it was given. Objects queued with deleteLater() are then
  // deleted explicitly, while the server still exists, instead of surviving into the next test.
  void cleanup() {
    _bloc.reset();
    _repository.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _server.reset();
    Endpoints::clearOverride();
  }

  void cachedDevices_data() {
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QList<StatusInfo>>("expected");
    const StatusInfo second{.deviceName = u"STL_TWO"_s, .sn = u"SN2"_s};
    // "absent" leaves the key unset, while "empty" stores an empty string; both must give an empty
    // list.
    QTest::newRow("absent") << std::optional<QString>() << QList<StatusInfo>{};
    QTest::newRow("empty") << std::optional(QString()) << QList<StatusInfo>{};
    QTest::newRow("not JSON") << std::optional(u"[{\"DEVICE_NAME\":"_s) << QList<StatusInfo>{};
    QTest::newRow("not a list") << std::optional(u"{\"SN\":\"1\"}"_s) << QList<StatusInfo>{};
    // The inner merge starts from empty text and adds kScope, the outer one adds the second scope
    // behind it.
    QTest::newRow("two, in stored order")
        << std::optional(DevInfoCache::merge(DevInfoCache::merge({}, kScope), second))
        << QList<StatusInfo>{kScope, second};
  }
  void cachedDevices() {
    QFETCH(std::optional<QString>, stored);
    QFETCH(QList<StatusInfo>, expected);
    if (stored) Preferences::instance().setString(DevInfoCache::key(), *stored);
    _bloc->add(LoadCachedDevicesRequested{});
    // There is no waiting between add() and this check, so loading must finish synchronously with
    // exactly two states.
    QCOMPARE(_states.size(), 2);
    QCOMPARE(_states.first().loadCachedDevicesStatus, LoadCachedDevicesStatus::loading);
    // Unreadable stored text is not an error: those rows also end in success, with no devices and
    // no message.
    QCOMPARE(_bloc->state().loadCachedDevicesStatus, LoadCachedDevicesStatus::success);
    QCOMPARE(_bloc->state().cachedDevices, expected);
    QVERIFY(_bloc->state().message.isEmpty());
  }

  // Names with blanks are looked up with "_"; the query builds the VersionInfo from both replies
  // and the installed versions.
  void queryBothParts() {
    query(requestFor(kScope));
    const UpgradeState& s = _bloc->state();
    QCOMPARE(s.getLatestVersionStatus, GetLatestVersionStatus::success);
    // The list comparison fixes the order as well: the camera's file is requested before the
    // motor's.
    QCOMPARE(versionRequests(), (QStringList{u"/ver_Ravaz_Idavo"_s, u"/ver_Ravaz_Motor"_s}));
    // Stops the test here if there is no result, since the lines below dereference it.
    QVERIFY(s.versionInfo);
    QCOMPARE(s.versionInfo->CAMERA_NAME, std::optional(u"Ravaz_Idavo"_s));
    QCOMPARE(s.versionInfo->MOTOR_NAME, std::optional(u"Ravaz_Motor"_s));
    QCOMPARE(s.versionInfo->MAIN_VER->VER, std::optional(u"1.2.10"_s));
    // The motor's package is the "MAIN_VER" of the motor's own version file.
    QCOMPARE(s.versionInfo->MCU_VER->VER, std::optional(u"1.2.10"_s));
    QCOMPARE(s.versionInfo->MCU_VER->SIZE, std::optional<qint64>(256 << 10));
    QCOMPARE(s.versionInfo->cameraFirmwareVersion, u"1.2.3"_s);
    QCOMPARE(s.versionInfo->motorFirmwareVersion, u"1.0.0"_s);
    // On a fresh bloc the first emitted state is loading; a repeated query, as in queryFailures(),
    // emits initial first.
    QCOMPARE(_states.first().getLatestVersionStatus, GetLatestVersionStatus::loading);
  }

  void cameraOnlyWhenTheMotorHasNoName() {
    StatusInfo scope = kScope;
    scope.motorName.clear();
    query(requestFor(scope));
    QCOMPARE(_bloc->state().getLatestVersionStatus, GetLatestVersionStatus::success);
    // An empty motor name must cause no second request, rather than one for a file without a name.
    QCOMPARE(versionRequests(), QStringList{u"/ver_Ravaz_Idavo"_s});
    QVERIFY(!_bloc->state().versionInfo->MCU_VER);
    // The name is present but empty, not nullopt; only the missing MCU_VER shows that no motor
    // package was found.
    QCOMPARE(_bloc->state().versionInfo->MOTOR_NAME, std::optional(QString()));
  }

  // Every way the query can fail ends it with a message to show, and a later query starts over
  // with an empty message.
  void queryFailures_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("expected");  // the message, or a part of it
    QTest::newRow("error status: its reason phrase") << 0 << u"Service Unavailable"_s;
    QTest::newRow("no answer at all") << 1 << u"cannot be reached"_s;
    QTest::newRow("not JSON") << 2 << u"could not be read"_s;
    QTest::newRow("version not dotted decimal") << 3 << u"\"1.2.x\""_s;
  }
  // The fault number selects how the server is spoiled before the query; the bloc and client are
  // the same in each row.
  void queryFailures() {
    QFETCH(int, fault);
    QFETCH(QString, expected);
    switch (fault) {
      case 0:
        _server->failVersionFiles(503);
        break;
      case 1:
        _server->stop();
        break;
      case 2:
        _server->setVersionFilesNotJson(true);
        break;
      case 3:
        // The last component is not a number, and the expected message quotes the whole version.
        _server->publishRelease(kScope.cameraName, {}, u"1.2.x"_s);
        break;
    }
    query(requestFor(kScope));
    QCOMPARE(_bloc->state().getLatestVersionStatus, GetLatestVersionStatus::failure);
    // Only the reason phrase is compared in full; the other rows look for a telling part of a
    // longer message.
    if (fault == 0)
      QCOMPARE(_bloc->state().message, expected);
    else
      QVERIFY2(_bloc->state().message.contains(expected), qPrintable(_bloc->state().message));
    QVERIFY(!_bloc->state().versionInfo);

    // The next query clears the message before it runs.
    _states.clear();
    _bloc->add(requestFor(kScope));
    QCOMPARE(_states.value(0).getLatestVersionStatus, GetLatestVersionStatus::initial);
    QVERIFY(_states.value(0).message.isEmpty());
    // Lets the repeated query settle before cleanup() destroys the bloc. Its result is not
    // checked, as the fault is still in place.
    QTRY_VERIFY(_bloc->state().getLatestVersionStatus != GetLatestVersionStatus::loading);
  }

  // The update decision: a part needs an update when both versions are known and the server's is
  // newer, compared as numbers.
  void decision_data() {
    QTest::addColumn<std::optional<MAINVER>>("camera");
    QTest::addColumn<QString>("cameraInstalled");
    QTest::addColumn<std::optional<MAINVER>>("motor");
    QTest::addColumn<QString>("motorInstalled");
    QTest::addColumn<bool>("cameraNeeded");
    QTest::addColumn<bool>("motorNeeded");
    const std::optional<MAINVER> none;
    // As text "1.2.10" sorts before "1.2.3"; as numbers 10 is greater than 3, so the camera needs
    // the update. The motor has no package and stays out.
    QTest::newRow("1.2.10 over 1.2.3")
        << std::optional(ver("1.2.10")) << u"1.2.3"_s << none << u"1.0"_s << true << false;
    // The reverse case: text order would call 1.2.9 the newer one and offer a downgrade.
    QTest::newRow("1.2.9 under 1.2.10")
        << std::optional(ver("1.2.9")) << u"1.2.10"_s << none << QString() << false << false;
    QTest::newRow("equal") << std::optional(ver("2.0")) << u"2.0"_s << std::optional(ver("2.0"))
                           << u"2.0"_s << false << false;
    // An empty installed version means unknown, not zero, so even 9.9 gives no update.
    QTest::newRow("empty installed never")
        << std::optional(ver("9.9")) << QString() << std::optional(ver("9.9")) << QString() << false
        << false;
    // The parts are judged separately: a camera package without a version is skipped, while the
    // motor still goes from 1.0 to 1.1.
    QTest::newRow("package without VER") << std::optional(MAINVER{}) << u"1.0"_s
                                         << std::optional(ver("1.1")) << u"1.0"_s << false << true;
  }
  void decision() {
    QFETCH(std::optional<MAINVER>, camera);
    QFETCH(QString, cameraInstalled);
    QFETCH(std::optional<MAINVER>, motor);
    QFETCH(QString, motorInstalled);
    QFETCH(bool, cameraNeeded);
    QFETCH(bool, motorNeeded);
    VersionInfo info{.CAMERA_NAME = u"CAM"_s,
                     .MOTOR_NAME = u"MOT"_s,
                     .MAIN_VER = camera,
                     .MCU_VER = motor,
                     .cameraFirmwareVersion = cameraInstalled,
                     .motorFirmwareVersion = motorInstalled};
    // Missing versions and packages are not problems in themselves, so this holds for every row.
    QVERIFY(upgrade_plan::versionProblem(info).isEmpty());
    const auto download = upgrade_plan::downloadFor(info);
    // With neither part needed there is no download at all, rather than one with empty fields.
    QCOMPARE(download.has_value(), cameraNeeded || motorNeeded);
    if (!download) return;
    // Name and package are set or left out together. In the "package without VER" row the camera
    // fields are nullopt and the motor fields hold "MOT" and version 1.1.
    QCOMPARE(download->cameraName, cameraNeeded ? std::optional(u"CAM"_s) : std::nullopt);
    QCOMPARE(download->cameraPackage, cameraNeeded ? camera : std::nullopt);
    QCOMPARE(download->motorName, motorNeeded ? std::optional(u"MOT"_s) : std::nullopt);
    QCOMPARE(download->motorPackage, motorNeeded ? motor : std::nullopt);
  }

  void downloadProgressAndSuccess() {
    query(requestFor(kScope));
    const auto plan = upgrade_plan::downloadFor(*_bloc->state().versionInfo);
    QVERIFY(plan);
    _states.clear();
    _bloc->add(*plan);
    QCOMPARE(_states.value(0).downloadUpgradeFilesStatus, DownloadUpgradeFilesStatus::start);
    QTRY_VERIFY(downloadEnded());
    QCOMPARE(_bloc->state().downloadUpgradeFilesStatus, DownloadUpgradeFilesStatus::success);
    // The counter is back at 0 once the download succeeds, so the progress has to be read from the
    // recorded states.
    QCOMPARE(_bloc->state().current, 0);
    QList<UpgradeState> progress;
    for (const auto& s : _states)
      if (s.downloadUpgradeFilesStatus == DownloadUpgradeFilesStatus::downloading) progress << s;
    QVERIFY(!progress.isEmpty());
    // Camera then motor, over the sum of both sizes, never going back.
    const qint64 total = (1 << 20) + (256 << 10);
    QCOMPARE(progress.last().current, total);
    // The total must be the full sum from the first report on. A counter that restarted with the
    // motor package would drop here and fail.
    for (qsizetype i = 0; i < progress.size(); ++i) {
      QCOMPARE(progress[i].total, total);
      if (i > 0) QVERIFY(progress[i].current >= progress[i - 1].current);
    }
    // Reads the records back from the preferences, which hold them as one text, camera first.
    const auto records = UpgradeInfo::listFromText(
        Preferences::instance().getString(QString::fromLatin1(UpgradeInfo::kPreferencesKey)));
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0].type, u"camera"_s);
    QCOMPARE(records[0].name, u"Ravaz_Idavo"_s);
    QCOMPARE(records[0].ver, u"1.2.10"_s);
    QCOMPARE(fileBytes(records[0].path).size(), 1 << 20);
    QCOMPARE(records[1].type, u"motor"_s);
    QCOMPARE(records[1].name, u"Ravaz_Motor"_s);
    QCOMPARE(fileBytes(records[1].path).size(), 256 << 10);
  }

  // Both rows end in the same failure status, so only the message tells a bad checksum from a
  // cancel.
  void downloadFailures_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong MD5") << false << UpdateServerClient::kDownloadIncomplete;
    QTest::newRow("cancelled") << true << UpdateServerClient::kDownloadCanceled;
  }
  void downloadFailures() {
    QFETCH(bool, cancel);
    QFETCH(QString, message);
    // Stalling after 100000 of the camera's 1048576 bytes keeps the transfer unfinished, so the
    // cancel cannot lose a race against success.
    if (cancel)
      _server->addFault({.stallAfter = size_t(100000)});
    else
      _server->setWrongMd5(true);
    query(requestFor(kScope));
    _bloc->add(*upgrade_plan::downloadFor(*_bloc->state().versionInfo));
    if (cancel) {
      // Waits for the first received bytes, so that the cancel meets a running transfer.
      QTRY_VERIFY(_bloc->state().current > 0);
      _bloc->add(CancelDownloadSubmitted{});
    }
    QTRY_VERIFY(downloadEnded());
    QCOMPARE(_bloc->state().downloadUpgradeFilesStatus, DownloadUpgradeFilesStatus::failure);
    QCOMPARE(_bloc->state().message, message);
    // A failed download must leave no record, even in the checksum row.
    QVERIFY(Preferences::instance()
                .getString(QString::fromLatin1(UpgradeInfo::kPreferencesKey))
                .isEmpty());
  }
};

TELVANE_GUILESS_TEST_MAIN(UpgradeBlocTest)
#include "upgrade_bloc_test.moc"
