// The telescope tab's state machine: each operation's status path and the commands it sends
// (after the command delay), the package list from the preferences, delete all data against the
// simulated file service, and the firmware upgrade steps with the PC file server on loopback.
#include "telescope_home/bloc/telescope_home_bloc.h"

#include "model/upgrade_info.h"
#include "network/endpoints.h"
#include "repository/update_server_client.h"
#include "sim/media_generator.h"
#include "support/await_task.h"
#include "support/fake_cmd_client.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "telescope_home/metatypes.h"
#include "telescope_home/model/firmware_file_server.h"
#include "telescope_home/model/telescope_rules.h"
#include "util/preferences.h"
#include "util/timings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <semaphore>

#include "util/scope_exit.h"

using namespace std::chrono_literals;
namespace tr = telescope_rules;

namespace {

// Only the delete tests pass a real address, the simulated service's root. The others give port 1
// on loopback, as they send nothing through the file service.
std::unique_ptr<TelescopeHomeBloc> blocAt(const QString& rootUrl) {
  return std::make_unique<TelescopeHomeBloc>(std::make_shared<ScopeLinkClient>(rootUrl));
}

// Every state the bloc emits, in order.
struct StateLog {
  QList<TelescopeHomeState> states;
  // The connected lambda holds this log's address, so the log must not be copied or moved while
  // the bloc can still emit.
  explicit StateLog(TelescopeHomeBloc& bloc) {
    // Bloc and log live on one thread, so the lambda runs inside each emission and copies the
    // state as it is then. States that are replaced before the test next looks are kept this way.
    QObject::connect(&bloc, &BlocBase::stateChanged, &bloc,
                     [this, &bloc] { states << bloc.state(); });
  }
  // Collapses only neighbouring repeats: initial, initial, prepare gives initial, prepare, while a
  // status that comes back after another one is listed again. States that differ only in progress
  // or in the server's status therefore add nothing to the path.
  QList<UpgradeStatus> upgradeStatuses() const {
    QList<UpgradeStatus> out;
    for (const auto& s : states)
      if (out.isEmpty() || out.last() != s.upgradeStatus) out << s.upgradeStatus;
    return out;
  }
};

nlohmann::json parsed(const QString& text) {
  return nlohmann::json::parse(text.toStdString());
}

// One text field of a sent command.
QString field(const QString& command, const char* key) {
  // A missing key gives a null string, which fails a comparison with the expected text. The check
  // has to come first, because indexing a const JSON object with an absent key is undefined. A
  // value that is not text throws.
  const auto j = parsed(command);
  return j.contains(key) ? QString::fromStdString(j[key].get<std::string>()) : QString();
}

// Lets the MD5 computations finish and every timer due within `delay` from now fire: whatever
// an upgrade step would do after its waits has then been done.
void settle(std::chrono::milliseconds delay) {
  // This blocks the calling thread, so whatever the pool's work posts back to it is delivered only
  // when QTRY_VERIFY below runs the event loop.
  QThreadPool::globalInstance()->waitForDone(10000);
  bool passed = false;
  // The delay must stay under the five seconds QTRY_VERIFY waits by default. A timeout there marks
  // the test failed but returns only from this helper, so the caller goes on.
  QTimer::singleShot(delay, [&passed] { passed = true; });
  QTRY_VERIFY(passed);
}

// A blocking download: the event loop runs inside until the reply finishes or ten seconds pass,
// and the result is whatever has arrived by then. If no HTTP answer came, the status is set to 0.
QByteArray get(const QString& url, int* status = nullptr) {
  QNetworkAccessManager nam;
  QNetworkRequest request{QUrl(url)};
  QNetworkReply* reply = nam.get(request);
  // The request makes progress only through the event loop, so a spy created after get() still
  // sees the finished signal.
  QSignalSpy finished(reply, &QNetworkReply::finished);
  finished.wait(10000);
  if (status) *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray body = reply->readAll();
  reply->deleteLater();
  return body;
}

}  // namespace

// Every test builds its own bloc, feeds it events and reads the resulting state and the commands
// the fake client recorded. Timings, endpoints, the command client, the preferences and the shared
// file server are process-wide, so init() sets them up and cleanup() puts them back around each
// test and each data row. A plain QCOMPARE straight after add() claims that the handler did its
// work before returning; QTRY_ marks work that finishes later through the event loop.
class TelescopeHomeBlocTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeCmdClient> _cmdClient;
  FakeCmdClient& _cmd() { return *_cmdClient; }
  std::unique_ptr<QTemporaryDir> _tmp;
  QByteArray _savedTmpdir;

  // A package below the package folder, recorded as the update page records it.
  UpgradeInfo writePackage(const QString& type, const QString& name, const QString& ver,
                           const QByteArray& content) {
    // Each package gets a folder of its own name, as in SIM_MOTOR/SIM_MOTOR_1.1.0.bin. The upgrade
    // test expects that same relative path in the download address.
    const QString dir = UpdateServerClient::upgradeFolder() + QLatin1Char('/') + name;
    QDir().mkpath(dir);
    const QString path =
        dir + QStringLiteral("/") + name + QStringLiteral("_") + ver + QStringLiteral(".bin");
    QFile f(path);
    // QVERIFY returns without a value, so it cannot be used in a function that returns a package;
    // qFatal ends the run instead.
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the package");
    f.write(content);
    f.close();
    // The digest is taken from the bytes just written, so record and file agree. Tests that need a
    // missing or altered package change one of the two afterwards.
    return UpgradeInfo{.type = type,
                       .name = name,
                       .ver = ver,
                       .md5 = QString::fromLatin1(
                           QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()),
                       .path = path};
  }

 private Q_SLOTS:
  void initTestCase() {
    useTestEnvironment();
    // Read before the first init() overwrites the variable; cleanup() restores this value after
    // every test.
    _savedTmpdir = qgetenv("TMPDIR");
  }
  void init() {
    // Created while TMPDIR still has its old value, so the directory is not nested in that of an
    // earlier test.
    _tmp = std::make_unique<QTemporaryDir>();
    qputenv("TMPDIR", _tmp->path().toUtf8());
    QDir(UpdateServerClient::upgradeFolder()).removeRecursively();  // each test starts with none
    Timings t;
    // Long enough for a test to step in while a command waits, and far below the five seconds the
    // QTRY_ macros allow for it to arrive.
    t.asyncCommandDelay = 40ms;
    Timings::set(t);
    _cmdClient = std::make_unique<FakeCmdClient>();
    // The fixture owns the fake and hands over a bare pointer, so cleanup() clears the instance
    // before it destroys the object.
    CmdClient::setInstance(_cmdClient.get());
    // Port 0 lets the system pick a free port, so tests do not collide with a port in use. The
    // real number is read from the running server.
    Endpoints::setOverride(EndpointOverride{.host = QStringLiteral("127.0.0.1"),
                                            .firmwarePort = 0,
                                            .firmwareBindHost = QStringLiteral("127.0.0.1")});
    // Without this, the list stored by one row of cachedPackages would still be there for the
    // next.
    Preferences::instance().remove(QString::fromLatin1(UpgradeInfo::kPreferencesKey));
  }
  void cleanup() {
    // The blocs are locals of the tests and already gone here, but the shared server can outlive
    // them. It is stopped before the package folder it serves is removed.
    FirmwareFileServer::stopShared();
    CmdClient::setInstance(nullptr);
    _cmdClient.reset();
    Endpoints::clearOverride();
    Timings::reset();
    qputenv("TMPDIR", _savedTmpdir);
    QDir(UpdateServerClient::upgradeFolder()).removeRecursively();
    _tmp.reset();
  }

  void initialStateAndReports() {
    auto bloc = blocAt(QStringLiteral("http://127.0.0.1:1/fm.cgi"));
    QCOMPARE(bloc->state().deviceConnectStatus, DeviceConnectStatus::disconnect);
    QCOMPARE(bloc->state().tab, TelescopeTab::status);
    // Connected after construction, so the log holds emissions only and not the state the bloc
    // starts with.
    StateLog log(*bloc);
    bloc->add(TelescopeHomeUpdateWifiFreq{QStringLiteral("2")});
    bloc->add(TelescopeHomeUpdateWifiFreq{std::nullopt});  // keeps "2", emits nothing
    bloc->add(TelescopeTabChanged{TelescopeTab::setting});
    bloc->add(TelescopeTabChanged{TelescopeTab::setting});  // equal: not emitted
    // Four events, two states: the band "2" and the settings tab.
    QCOMPARE(log.states.size(), 2);
    QCOMPARE(bloc->state().wifiFreqMode, std::optional(QStringLiteral("2")));

    const UpgradeInfo cam{.type = QStringLiteral("camera"), .name = QStringLiteral("C")};
    const UpgradeInfo mot{.type = QStringLiteral("motor"), .name = QStringLiteral("M")};
    bloc->add(SetCurrentUpgradeInfo{cam, mot});
    // Unlike the band report above, where a none keeps the old value, this event replaces both
    // fields. The camera stays only because it is passed again.
    bloc->add(SetCurrentUpgradeInfo{cam, std::nullopt});  // a none clears its field
    QCOMPARE(bloc->state().upgradeCameraInfo, std::optional(cam));
    QVERIFY(!bloc->state().upgradeMotorInfo);
  }

  void cachedPackages_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("count");
    // A null string stands for a key that is not stored at all; the test tells it from stored text
    // with isNull().
    QTest::newRow("absent") << QString() << 0;
    QTest::newRow("not JSON") << QStringLiteral("{not json") << 0;
    QTest::newRow("not an array") << QStringLiteral("{\"type\":\"camera\"}") << 0;
    // The second record has no version, digest or path and still counts, so incomplete records are
    // not dropped from the list.
    QTest::newRow("two records")
        << QStringLiteral(
               "[{\"type\":\"camera\",\"name\":\"A\",\"ver\":\"1\",\"md5\":\"x\","
               "\"path\":\"/a\"},{\"type\":\"motor\",\"name\":\"B\"}]")
        << 2;
  }
  void cachedPackages() {
    QFETCH(QString, stored);
    QFETCH(int, count);
    if (!stored.isNull())
      Preferences::instance().setString(QString::fromLatin1(UpgradeInfo::kPreferencesKey), stored);
    auto bloc = blocAt(QStringLiteral("http://127.0.0.1:1/fm.cgi"));
    bloc->add(LoadCachedUpgradeRequested{});
    QCOMPARE(bloc->state().upgradeInfoList.size(), count);
  }

  // Each command is sent one delay after its in-progress status; the second power-off request
  // carries "opt" "2"; a password is sent as typed; no password fails at once.
  void commandsAfterTheDelay_data() {
    // The number selects the case in the test's switch, so a new row needs a matching case there.
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("expected");
    QTest::newRow("power-off") << 0 << QStringLiteral(R"({"cmd":"poweroff","opt":"1"})");
    QTest::newRow("power-off again") << 1 << QStringLiteral(R"({"cmd":"poweroff","opt":"2"})");
    QTest::newRow("band") << 2 << QStringLiteral(R"({"cmd":"wifi_freq_set","mode":"2"})");
    QTest::newRow("password") << 3
                              << QStringLiteral(
                                     R"({"cmd":"wlancfg","op":"modi_pwd","passwd":" pa ss "})");
    QTest::newRow("reset") << 4 << QStringLiteral(R"({"cmd":"wlancfg","op":"reset_pwd"})");
  }
  void commandsAfterTheDelay() {
    QFETCH(int, operation);
    QFETCH(QString, expected);
    auto bloc = blocAt(QStringLiteral("http://127.0.0.1:1/fm.cgi"));
    switch (operation) {
      case 0:
        // The prepare step must send nothing of its own: the final comparison allows exactly one
        // command for the whole sequence.
        bloc->add(ShutDownStatusChanged{ShutDownStatus::prepare});
        bloc->add(ShutDownStatusChanged{ShutDownStatus::shuttingDown});
        QCOMPARE(bloc->state().shutDownStatus, ShutDownStatus::shuttingDown);
        // Cancelled within the delay: the command still goes out.
        bloc->add(ShutDownStatusChanged{ShutDownStatus::initial});
        break;
      case 1:
        bloc->add(ShutDownStatusChanged{ShutDownStatus::shuttingDownSecondTime});
        break;
      case 2:
        bloc->add(SetWifiFreqStatus{WifiFreqStatus::loading, QStringLiteral("2")});
        QCOMPARE(bloc->state().wifiFreqStatus, WifiFreqStatus::loading);
        break;
      case 3:
        // No password is fine in the prepare step; it becomes a failure only with
        // modifyingPassword, as the next test shows.
        bloc->add(ModifyPasswordStatusChanged{ModifyPasswordStatus::prepare, std::nullopt});
        bloc->add(ModifyPasswordStatusChanged{ModifyPasswordStatus::modifyingPassword,
                                              QStringLiteral(" pa ss ")});
        break;
      case 4:
        bloc->add(ResetPasswordStatusChanged{ResetPasswordStatus::resetingPassword});
        break;
    }
    // No event loop has run since add(), so a timer cannot have fired yet, however slow the
    // machine is.
    QVERIFY(_cmd().sent.isEmpty());  // not yet: the delay has not passed
    // The whole list is compared as text, which also fixes the order of the keys and rules out a
    // second command.
    QTRY_COMPARE(_cmd().sent, QStringList{expected});
    QVERIFY(parsed(_cmd().sent.first()) == parsed(expected));
  }

  void passwordChangeWithoutPasswordFails() {
    auto bloc = blocAt(QStringLiteral("http://127.0.0.1:1/fm.cgi"));
    StateLog log(*bloc);
    // Both emissions happen inside this one call: the requested status is published first, then
    // the failure.
    bloc->add(ModifyPasswordStatusChanged{ModifyPasswordStatus::modifyingPassword, std::nullopt});
    QCOMPARE(bloc->state().modifyPasswordStatus, ModifyPasswordStatus::failure);
    QCOMPARE(log.states.size(), 2);  // modifyingPassword, then failure
    QTest::qWait(0);
    QVERIFY(_cmd().sent.isEmpty());
  }

  // "delete" clears the telescope through the file service; a wrong phrase only records.
  void deleteAllData() {
    SimMedia media;
    QVERIFY(media.started());
    // Shows that there is something to delete, without which the empty folder at the end would
    // prove nothing.
    QVERIFY(!filesBelow(media.picturesDir()).isEmpty());
    auto bloc = blocAt(media.rootUrl());
    StateLog log(*bloc);
    bloc->add(DeleteAllDataStatusChanged{DeleteAllDataStatus::failure, tr::kDeletePhraseWrong});
    QCOMPARE(bloc->state().deleteAllDataMessage, std::optional(tr::kDeletePhraseWrong));
    QVERIFY(!filesBelow(media.picturesDir()).isEmpty());

    // Only this status starts the clearing. The bloc itself then goes on to deleting and, once the
    // service has answered, to success or failure.
    bloc->add(DeleteAllDataStatusChanged{DeleteAllDataStatus::delete_, std::nullopt});
    QTRY_COMPARE(bloc->state().deleteAllDataStatus, DeleteAllDataStatus::success);
    QCOMPARE(bloc->state().deleteAllDataMessage, std::optional(tr::kDeleteAllSuccess));
    QList<DeleteAllDataStatus> path;
    // Keeps one entry for each change of status, so states that differ in other fields do not
    // lengthen the path.
    for (const auto& s : log.states)
      if (path.isEmpty() || path.last() != s.deleteAllDataStatus) path << s.deleteAllDataStatus;
    QCOMPARE(path, (QList{DeleteAllDataStatus::failure, DeleteAllDataStatus::delete_,
                          DeleteAllDataStatus::deleting, DeleteAllDataStatus::success}));
    QVERIFY(filesBelow(media.picturesDir()).isEmpty());
  }

  void deleteAllDataFailure() {
    SimMedia media;
    SimHttpFault fault;
    // The fault is aimed at the clear operation alone, so the failure comes from an answer with
    // status 500 and not from an unreachable service. The pictures must then still be there.
    fault.params = {{"op", "onekey_clear"}};
    fault.status = 500;
    media.server().addFault(fault);
    auto bloc = blocAt(media.rootUrl());
    bloc->add(DeleteAllDataStatusChanged{DeleteAllDataStatus::delete_, std::nullopt});
    QTRY_COMPARE(bloc->state().deleteAllDataStatus, DeleteAllDataStatus::failure);
    QVERIFY(bloc->state().deleteAllDataMessage);
    QVERIFY(!bloc->state().deleteAllDataMessage->isEmpty());
    QVERIFY(!filesBelow(media.picturesDir()).isEmpty());
  }

  // The whole upgrade from the PC's side: the server serves the packages on loopback, the motor
  // command waits the delay, the camera command follows at once; a second "Upgrade" reuses the
  // server; a progress report is handled while the motor step still waits.
  void upgradeSendsMotorThenCamera() {
    // The two packages differ in both length and content, so a download that returned the wrong
    // one could not pass.
    const QByteArray motorBytes(3000, 'm');
    const QByteArray cameraBytes(5000, 'c');
    const UpgradeInfo motor = writePackage(QStringLiteral("motor"), QStringLiteral("SIM_MOTOR"),
                                           QStringLiteral("1.1.0"), motorBytes);
    const UpgradeInfo camera = writePackage(QStringLiteral("camera"), QStringLiteral("SIM_CAM"),
                                            QStringLiteral("1.3.0"), cameraBytes);
    auto bloc = blocAt(QStringLiteral("http://127.0.0.1:1/fm.cgi"));
    StateLog log(*bloc);
    bloc->add(SetCurrentUpgradeInfo{camera, motor});
    bloc->add(StartHttpd{});
    QTRY_COMPARE(bloc->state().startHttpdStatus, StartHttpdStatus::success);
    QCOMPARE(bloc->state().upgradeStatus, UpgradeStatus::prepare);
    const auto server = bloc->fileServer();
    QVERIFY(server);
    QCOMPARE(server->address(), QStringLiteral("127.0.0.1"));
    QVERIFY(server->port() != 0);
    // With a server already running, success must stand as soon as add() returns. A fresh start
    // would show loading at this point.
    bloc->add(StartHttpd{});
    QCOMPARE(bloc->state().startHttpdStatus, StartHttpdStatus::success);  // at once
    QCOMPARE(bloc->fileServer(), server);  // reused, no second server

    bloc->add(StartUpgrade{UpgradeStatus::mcuUpgrading, 0.0, {}});
    QTRY_VERIFY(!log.states.isEmpty());
    // An event without a status changes the progress and leaves the step alone, so the waiting
    // motor command must still go out afterwards.
    bloc->add(StartUpgrade{std::nullopt, 0.4, {}});  // while the motor step waits
    QCOMPARE(bloc->state().progress, 0.4);
    QCOMPARE(bloc->state().upgradeStatus, UpgradeStatus::mcuUpgrading);
    QTRY_COMPARE(_cmd().sent.size(), 1);
    QCOMPARE(field(_cmd().sent[0], "cmd"), QStringLiteral("pc_firmware_up"));
    // In these commands "2" addresses the motor and "1" the camera; the failure rows below rely on
    // the same numbers.
    QCOMPARE(field(_cmd().sent[0], "dev"), QStringLiteral("2"));
    QCOMPARE(field(_cmd().sent[0], "nver"), QStringLiteral("1.1.0"));
    QCOMPARE(field(_cmd().sent[0], "bin"), QStringLiteral("SIM_MOTOR_1.1.0.bin"));
    QCOMPARE(field(_cmd().sent[0], "md5"), motor.md5);
    const QString motorUrl = field(_cmd().sent[0], "url");
    // The address is the server's base followed by the path below the package folder, while "bin"
    // holds the file name alone.
    QCOMPARE(motorUrl, server->baseUrl() + QStringLiteral("SIM_MOTOR/SIM_MOTOR_1.1.0.bin"));
    QCOMPARE(get(motorUrl), motorBytes);

    // The test adds this event itself to begin the camera step, as the motor command being sent
    // does not move the run on.
    bloc->add(StartUpgrade{UpgradeStatus::mainUpgrading, 0.0, {}});
    QTRY_COMPARE(_cmd().sent.size(), 2);
    QCOMPARE(field(_cmd().sent[1], "dev"), QStringLiteral("1"));
    QCOMPARE(field(_cmd().sent[1], "md5"), camera.md5);
    QCOMPARE(get(field(_cmd().sent[1], "url")), cameraBytes);
  }

  // What a missing or altered package does to each step.
  void upgradeStepFailures_data() {
    QTest::addColumn<bool>("motorPresent");
    QTest::addColumn<bool>("motorIntact");
    QTest::addColumn<bool>("cameraPresent");
    QTest::addColumn<bool>("cameraIntact");
    // The expected statuses with neighbouring repeats collapsed. They begin with initial because
    // the chosen packages and the server's start are emitted before prepare.
    QTest::addColumn<QList<UpgradeStatus>>("path");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("devs");  // commands sent
    using U = UpgradeStatus;
    // A motor package that cannot be used is not fatal: the bloc passes through error and begins
    // the camera step by itself, so the test adds no event for it. A bad camera package ends the
    // run in failure.
    QTest::newRow("motor missing: skipped, camera sent")
        << false << true << true << true
        << QList{U::initial, U::prepare, U::mcuUpgrading, U::error, U::mainUpgrading}
        << QStringList{tr::kMotorFileMissing} << QStringList{QStringLiteral("1")};
    QTest::newRow("motor altered: skipped, camera sent")
        << true << false << true << true
        << QList{U::initial, U::prepare, U::mcuUpgrading, U::error, U::mainUpgrading}
        << QStringList{tr::kMotorMd5Failed} << QStringList{QStringLiteral("1")};
    QTest::newRow("camera missing after the motor")
        << true << true << false << true
        << QList{U::initial, U::prepare, U::mcuUpgrading, U::mainUpgrading, U::failure}
        << QStringList{tr::kCameraFileMissing} << QStringList{QStringLiteral("2")};
    QTest::newRow("camera altered")
        << true << true << true << false
        << QList{U::initial, U::prepare, U::mcuUpgrading, U::mainUpgrading, U::failure}
        << QStringList{tr::kCameraMd5Failed} << QStringList{QStringLiteral("2")};
  }
  void upgradeStepFailures() {
    QFETCH(bool, motorPresent);
    QFETCH(bool, motorIntact);
    QFETCH(bool, cameraPresent);
    QFETCH(bool, cameraIntact);
    QFETCH(QList<UpgradeStatus>, path);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, devs);
    UpgradeInfo motor = writePackage(QStringLiteral("motor"), QStringLiteral("M"),
                                     QStringLiteral("2"), QByteArray(100, 'm'));
    UpgradeInfo camera = writePackage(QStringLiteral("camera"), QStringLiteral("C"),
                                      QStringLiteral("2"), QByteArray(100, 'c'));
    // The record is kept and still names the path, so the step finds out about the missing file
    // only when it needs it.
    if (!motorPresent) QFile::remove(motor.path);
    if (!motorIntact) motor.md5 = QStringLiteral("00000000000000000000000000000000");
    if (!cameraPresent) QFile::remove(camera.path);
    // In the row that uses this, the motor's digest is the true one for 100 bytes of 'm'. The
    // camera file holds 'c', so the mismatch lies in the content and not merely in the upper case.
    if (!cameraIntact) camera.md5 = motor.md5.toUpper();
    auto bloc = blocAt(QStringLiteral("http://127.0.0.1:1/fm.cgi"));
    StateLog log(*bloc);
    bloc->add(SetCurrentUpgradeInfo{camera, motor});
    bloc->add(StartHttpd{});
    QTRY_COMPARE(bloc->state().upgradeStatus, UpgradeStatus::prepare);
    bloc->add(StartUpgrade{UpgradeStatus::mcuUpgrading, 0.0, {}});
    // The motor's "ok" is what moves a sent motor step on.
    if (motorPresent && motorIntact) {
      // Waiting here puts the motor's command first in the list before the camera step begins.
      QTRY_COMPARE(_cmd().sent.size(), 1);
      bloc->add(StartUpgrade{UpgradeStatus::mainUpgrading, 0.0, {}});
    }
    // In the camera rows this holds at once, since the motor's command is already counted; the
    // retried path comparison below is what waits for the failure.
    QTRY_COMPARE(_cmd().sent.size(), devs.size());
    QTRY_COMPARE(log.upgradeStatuses(), path);
    QStringList seen;
    // One message can be carried by several states, so each text is listed once, in order of first
    // appearance.
    for (const auto& s : log.states)
      if (!s.message.isEmpty() && !seen.contains(s.message)) seen << s.message;
    QCOMPARE(seen, messages);
    QStringList sentDevs;
    for (const QString& m : std::as_const(_cmd().sent)) sentDevs << field(m, "dev");
    QCOMPARE(sentDevs, devs);
  }

  void upgradeWithOnlyACameraPackageSkipsTheMotor() {
    const UpgradeInfo camera = writePackage(QStringLiteral("camera"), QStringLiteral("C"),
                                            QStringLiteral("2"), QByteArray(10, 'c'));
    auto bloc = blocAt(QStringLiteral("http://127.0.0.1:1/fm.cgi"));
    bloc->add(SetCurrentUpgradeInfo{camera, std::nullopt});
    bloc->add(StartHttpd{});
    QTRY_COMPARE(bloc->state().upgradeStatus, UpgradeStatus::prepare);
    bloc->add(StartUpgrade{UpgradeStatus::mcuUpgrading, 0.0, {}});
    // With no motor package chosen, the switch to the camera step happens inside add(), without
    // the error status that a missing file causes.
    QCOMPARE(bloc->state().upgradeStatus, UpgradeStatus::mainUpgrading);
    QTRY_COMPARE(_cmd().sent.size(), 1);
    QCOMPARE(field(_cmd().sent[0], "dev"), QStringLiteral("1"));
  }

  // A run that ends while a step waits (its MD5, the command delay) sends nothing more: the
  // telescope reported a failure, the link went, or the run timed out meanwhile.
  void runEndedDuringAWaitSendsNothing_data() {
    // The camera has no row for the command delay, because its command follows the digest check
    // directly.
    QTest::addColumn<bool>("motor");
    QTest::addColumn<bool>("duringDelay");
    QTest::newRow("motor, during its MD5") << true << false;
    QTest::newRow("motor, during the command delay") << true << true;
    QTest::newRow("camera, during its MD5") << false << false;
  }
  void runEndedDuringAWaitSendsNothing() {
    QFETCH(bool, motor);
    QFETCH(bool, duringDelay);
    const UpgradeInfo package =
        writePackage(motor ? QStringLiteral("motor") : QStringLiteral("camera"),
                     QStringLiteral("P"), QStringLiteral("2"), QByteArray(64 << 10, 'p'));
    auto bloc = blocAt(QStringLiteral("http://127.0.0.1:1/fm.cgi"));
    bloc->add(motor ? SetCurrentUpgradeInfo{std::nullopt, package}
                    : SetCurrentUpgradeInfo{package, std::nullopt});
    bloc->add(StartHttpd{});
    QTRY_COMPARE(bloc->state().startHttpdStatus, StartHttpdStatus::success);
    bloc->add(
        StartUpgrade{motor ? UpgradeStatus::mcuUpgrading : UpgradeStatus::mainUpgrading, 0.0, {}});
    // Without this call no event loop runs between the step's start and its end, so the digest's
    // result cannot have reached the bloc when the failure arrives.
    if (duringDelay) settle(0ms);  // the MD5 is done, the command waits its delay
    bloc->add(StartUpgrade{UpgradeStatus::failure, 0.2, tr::kLinkLost});
    // Leaves time for a command that was already waiting its delay to come due; the list must stay
    // empty even then.
    settle(Timings::current().asyncCommandDelay);
    QVERIFY2(_cmd().sent.isEmpty(), qPrintable(_cmd().sent.join(QLatin1Char('\n'))));
    QCOMPARE(bloc->state().upgradeStatus, UpgradeStatus::failure);
  }

  // The file server's start is waited for without holding the UI thread, and a server that does
  // not come to serve within the limit is a failed start.
  void fileServerStartIsAwaited_data() {
    QTest::addColumn<bool>("serves");
    QTest::newRow("serves after a moment") << true;
    QTest::newRow("never serves") << false;
  }
  void fileServerStartIsAwaited() {
    QFETCH(bool, serves);
    Timings t = Timings::current();
    // The serving row gets a generous limit so that a slow machine does not fail it. The other
    // row's 300 ms run out well within the five seconds of QTRY_COMPARE.
    t.firmwareServerStartLimit = serves ? 10000ms : 300ms;
    Timings::set(t);
    // Without the folder the start would fail at once with another message and never reach the
    // gate.
    QDir().mkpath(UpdateServerClient::upgradeFolder());
    // The gate lives as long as the server thread that waits at it.
    const auto gate = std::make_shared<std::binary_semaphore>(0);
    bool opened = false;
    // Both the timer and the scope exit may call this. A binary semaphore must not be released
    // above one, so only the first call releases it.
    const auto open = [gate, &opened] {
      if (opened) return;
      opened = true;
      gate->release();
    };
    // The server thread stops at the gate before it serves. The hook owns a share of the
    // semaphore, which therefore does not depend on this function's locals.
    FirmwareFileServer::setBeforeServingHook([gate] { gate->acquire(); });
    // However the test ends, the held thread goes on (and the hook goes).
    const ScopeExit atEnd([&open] {
      open();
      // The hook is process-wide; left in place, it would hold back the server of the next test
      // too.
      FirmwareFileServer::setBeforeServingHook(nullptr);
    });
    auto bloc = blocAt(QStringLiteral("http://127.0.0.1:1/fm.cgi"));
    bloc->add(StartHttpd{});
    // The handler has returned while the server is held back: the UI thread goes on.
    QCOMPARE(bloc->state().startHttpdStatus, StartHttpdStatus::loading);
    if (serves) {
      // The gate is opened from the event loop, which QTRY_COMPARE runs while it polls, so a
      // blocked UI thread would never get this far.
      QTimer::singleShot(50ms, this, open);
      QTRY_COMPARE(bloc->state().startHttpdStatus, StartHttpdStatus::success);
      QVERIFY(bloc->fileServer());
      QCOMPARE(bloc->state().upgradeStatus, UpgradeStatus::prepare);
    } else {
      QTRY_COMPARE(bloc->state().startHttpdStatus, StartHttpdStatus::failure);
      QCOMPARE(bloc->state().message, tr::kHttpStartFailed);
      QVERIFY(!bloc->fileServer());
      // Only a successful start moves the upgrade to prepare.
      QCOMPARE(bloc->state().upgradeStatus, UpgradeStatus::initial);
    }
  }

  void fileServerStartFailures() {
    // No package folder at all.
    auto bloc = blocAt(QStringLiteral("http://127.0.0.1:1/fm.cgi"));
    QVERIFY(!QDir(UpdateServerClient::upgradeFolder()).exists());
    bloc->add(StartHttpd{});
    // No waiting here: the missing folder is noticed inside add(), before a server is started.
    QCOMPARE(bloc->state().startHttpdStatus, StartHttpdStatus::failure);
    QCOMPARE(bloc->state().message, tr::kFolderMissing);
    QCOMPARE(bloc->state().upgradeStatus, UpgradeStatus::initial);

    // The port is held by another server.
    QDir().mkpath(UpdateServerClient::upgradeFolder());
    QTemporaryDir other;
    // This server takes a free port and keeps it as long as the holder lives. Giving the bloc that
    // same port makes its bind fail without assuming any fixed number.
    auto holder = test_support::awaitTask(
        FirmwareFileServer::start(other.path(), QStringLiteral("127.0.0.1"), 0));
    QVERIFY(holder);
    // Starts from the current override so that the host and the bind address stay on loopback and
    // only the port changes.
    EndpointOverride o = Endpoints::override_();
    o.firmwarePort = holder->port();
    Endpoints::setOverride(o);
    bloc->add(StartHttpd{});
    // The failure from the first part does not satisfy this by itself: with the folder present,
    // add() first sets the status to loading.
    QTRY_COMPARE(bloc->state().startHttpdStatus, StartHttpdStatus::failure);
    QCOMPARE(bloc->state().message, tr::kHttpStartFailed);
    QVERIFY(!bloc->fileServer());

    // With no server, a due command fails.
    bloc->add(SetCurrentUpgradeInfo{writePackage(QStringLiteral("camera"), QStringLiteral("C"),
                                                 QStringLiteral("2"), QByteArray(5, 'c')),
                                    std::nullopt});
    bloc->add(StartUpgrade{UpgradeStatus::mainUpgrading, 0.0, {}});
    QTRY_COMPARE(bloc->state().upgradeStatus, UpgradeStatus::failure);
    QCOMPARE(bloc->state().message, tr::kHttpNotStarted);
    QVERIFY(_cmd().sent.isEmpty());
  }
};

// The class is declared in a source file, so moc's output has to be included below for its slots
// and meta-object to be built.
TELVANE_GUILESS_TEST_MAIN(TelescopeHomeBlocTest)
#include "telescope_home_bloc_test.moc"
