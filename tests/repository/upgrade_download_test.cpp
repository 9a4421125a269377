// The update-server side of the client: version files, package downloads with MD5 checks, and
// the "upgradeInfoList" record, against the simulator's update server on loopback.
#include "model/upgrade_info.h"
#include "network/endpoints.h"
#include "repository/business_error.h"
#include "repository/update_server_client.h"
#include "sim/sim_update_server.h"
#include "support/await_task.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "util/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;
using test_support::awaitTask;
using test_support::failureOf;

namespace {
QByteArray bytes(int size, char seed) {
  QByteArray data(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) data[i] = static_cast<char>(seed + i * 13);
  return data;
}

// Records the callbacks of one download.
struct UpgradeLog {
  QList<QPair<qint64, qint64>> progress;
  QStringList errors;
  int doneCalls = 0;
  bool ended() const { return doneCalls > 0 || !errors.isEmpty(); }
  UpdateServerClient::ErrorCallback onError() {
    return [this](const QString& m) { errors << m; };
  }
  UpdateServerClient::UpgradeProgressCallback onProgress() {
    return [this](qint64 r, qint64 t) { progress << qMakePair(r, t); };
  }
  std::function<void()> onDone() {
    return [this] { ++doneCalls; };
  }
};

QString upgradeList() {
  return Preferences::instance().getString(QString::fromLatin1(UpgradeInfo::kPreferencesKey));
}

// Set in the environment of the child process of quittingLeavesNoPartialFile: the update
// server's address and the package (JSON), one a line.
constexpr const char* kQuitChild = "TELVANE_TEST_QUIT_DURING_PACKAGE";

// The child: downloads the package and quits the application as soon as bytes of it have
// arrived, the transfer still running. The client is never destroyed, as when a suspended task
// still holds it at quit. Prints the package folder and how many files it holds at that moment.
int quitDuringPackage() {
  int argc = 1;
  char name[] = "upgrade_download_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  useTestEnvironment();
  const QStringList args = qEnvironmentVariable(kQuitChild).split(u'\n');
  Endpoints::setOverride(EndpointOverride{.updateServerBase = args.at(0)});
  const MAINVER camera = MAINVER::fromJson(ordered_json::parse(args.at(1).toStdString()));
  auto* client = new UpdateServerClient();
  client->downloadUpgradeFiles(
      u"CAM"_s, camera, std::nullopt, std::nullopt, [](const QString&) {},
      [](qint64 received, qint64) {
        if (received == 0 || QCoreApplication::closingDown()) return;
        const QString folder = UpdateServerClient::upgradeFolder();
        std::printf("%s\nfiles while transferring: %d\n", qPrintable(folder),
                    static_cast<int>(filesBelow(folder).size()));
        std::fflush(stdout);
        QCoreApplication::quit();
      },
      [] {});
  return app.exec();
}
}  // namespace

class UpgradeDownloadTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> _tmp;
  std::unique_ptr<SimUpdateServer> _server;
  std::unique_ptr<UpdateServerClient> _repository;

  static QString telvane() { return UpdateServerClient::upgradeFolder(); }
  MAINVER package(const std::string& url, const QByteArray& content, const std::string& ver) {
    return MAINVER::fromJson(_server->addPackage(url, content, ver));
  }
  void download(UpgradeLog& log, std::optional<QString> cameraName, std::optional<MAINVER> camera,
                std::optional<MAINVER> motor, std::optional<QString> motorName) {
    _repository->downloadUpgradeFiles(cameraName, camera, motor, motorName, log.onError(),
                                      log.onProgress(), log.onDone());
  }
  size_t packageRequests() const {
    size_t n = 0;
    for (const auto& r : _server->requests())
      if (r.path.rfind("/ver_", 0) != 0) ++n;
    return n;
  }

 public:
  // Runs before the test's application object exists: the child of the quit test.
  static void initMain() {
    if (qEnvironmentVariableIsSet(kQuitChild)) std::exit(quitDuringPackage());
  }

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  void init() {
    Preferences::instance().remove(QString::fromLatin1(UpgradeInfo::kPreferencesKey));
    _tmp = std::make_unique<QTemporaryDir>();
    // The package folder is the test's own (test-mode cache location); start it empty.
    QDir(telvane()).removeRecursively();
    _server = std::make_unique<SimUpdateServer>(_tmp->path() + u"/server"_s);
    QVERIFY(_server->start());
    Endpoints::setOverride(
        EndpointOverride{.updateServerBase = QString::fromStdString(_server->baseUrl())});
    _repository = std::make_unique<UpdateServerClient>();
  }

  void cleanup() {
    _repository.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _server.reset();
    Endpoints::clearOverride();
    _tmp.reset();
  }

  void latestVersion() {
    _server->setVersionFile("STL Cam_2",
                            {{"CAMERA_NAME", "STL Cam"},
                             {"MAIN_VER", {{"VER", "2.1.0"}, {"SIZE", 10}, {"URL", "/f/c.bin"}}},
                             {"NEW_FEATURE", {"Faster focus", "Darker sky"}}});
    const VersionInfo info = awaitTask(_repository->getLatestVersion(u"STL Cam_2"_s));
    QCOMPARE(info.CAMERA_NAME, std::optional(u"STL Cam"_s));
    QVERIFY(!info.MOTOR_NAME);
    QCOMPARE(info.MAIN_VER->VER, std::optional(u"2.1.0"_s));
    QCOMPARE(info.MAIN_VER->SIZE, std::optional<qint64>(10));
    QVERIFY(!info.MCU_VER);
    QCOMPARE(info.NEW_FEATURE, std::optional(QStringList{u"Faster focus"_s, u"Darker sky"_s}));
    const auto request = _server->requests().back();
    QCOMPARE(request.header("Content-Type"), std::string("application/json"));
    QCOMPARE(request.header("languageCode"), std::string("en"));
    QCOMPARE(request.target, std::string("/ver_STL%20Cam_2"));
  }

  void latestVersionFailures() {
    auto error = failureOf(_repository->getLatestVersion(u"unknown"_s));
    QCOMPARE(convertHttpError(error), u"Not Found"_s);
    _server->addFault({.path = "/ver_bad", .body = "<html>", .contentType = "text/html"});
    error = failureOf(_repository->getLatestVersion(u"bad"_s));
    QVERIFY(error);
    try {
      std::rethrow_exception(error);
    } catch (const BusinessError&) {
      QFAIL("a body that is not JSON is the parser's failure");
    } catch (...) {
    }
    // A name from the telescope stays one path segment.
    failureOf(_repository->getLatestVersion(u"../x?y#z"_s));
    QCOMPARE(_server->requests().back().target, std::string("/ver_..%2Fx%3Fy%23z"));
  }

  // The version file is decoded by the charset its Content-Type names, ISO-8859-1 without one.
  void versionFileCharset_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("line");
    QTest::newRow("ISO-8859-1") << QByteArray("{\"NEW_FEATURE\":[\"Sch\xE4rfer\"]}")
                                << QByteArray("application/json; charset=iso-8859-1")
                                << u"Schärfer"_s;
    QTest::newRow("UTF-8") << QByteArray("{\"NEW_FEATURE\":[\"Sch\xC3\xA4rfer\"]}")
                           << QByteArray("application/json; charset=UTF-8") << u"Schärfer"_s;
    QTest::newRow("no charset") << QByteArray("{\"NEW_FEATURE\":[\"Sch\xC3\xA4rfer\"]}")
                                << QByteArray("application/json")
                                << QString::fromLatin1("Sch\xC3\xA4rfer");
  }
  void versionFileCharset() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, line);
    _server->addFault(
        {.path = "/ver_CAM", .body = body.toStdString(), .contentType = contentType.toStdString()});
    const VersionInfo info = awaitTask(_repository->getLatestVersion(u"CAM"_s));
    QCOMPARE(info.NEW_FEATURE, std::optional(QStringList{line}));
  }

  void bothAbsentEndsAtOnce() {
    UpgradeLog log;
    download(log, u"cam"_s, std::nullopt, std::nullopt, u"motor"_s);
    QCOMPARE(log.doneCalls, 1);  // no transfer, so no wait
    QVERIFY(_server->requests().empty());
  }

  void cameraThenMotor() {
    const MAINVER camera = package("/fw/camera_2.1.bin", bytes(3000, 1), "2.1");
    const MAINVER motor = package("/fw/motor_1.4.bin", bytes(5000, 2), "1.4");
    UpgradeLog log;
    download(log, u"CAM"_s, camera, motor, u"MOT"_s);
    QTRY_VERIFY(log.ended());
    QCOMPARE(log.errors, QStringList());
    QCOMPARE(log.doneCalls, 1);
    // The motor's progress continues from the camera's bytes, over the sum of both sizes.
    QCOMPARE(log.progress.first().second, 8000);
    QCOMPARE(log.progress.last(), qMakePair(qint64(8000), qint64(8000)));
    const auto cameraEnd =
        std::find(log.progress.begin(), log.progress.end(), qMakePair(qint64(3000), qint64(8000)));
    QVERIFY(cameraEnd != log.progress.end());
    QVERIFY(std::is_sorted(log.progress.begin(), log.progress.end()));
    const QString cameraPath = telvane() + u"/CAM/camera_2.1.bin"_s;
    const QString motorPath = telvane() + u"/MOT/motor_1.4.bin"_s;
    QCOMPARE(fileBytes(cameraPath), bytes(3000, 1));
    QCOMPARE(fileBytes(motorPath), bytes(5000, 2));
    const auto records = UpgradeInfo::listFromText(upgradeList());
    QCOMPARE(records,
             (QList<UpgradeInfo>{{u"camera"_s, u"CAM"_s, u"2.1"_s, *camera.MD5, cameraPath},
                                 {u"motor"_s, u"MOT"_s, u"1.4"_s, *motor.MD5, motorPath}}));
    QVERIFY(upgradeList().startsWith(
        u"[{\"type\":\"camera\",\"name\":\"CAM\",\"ver\":\"2.1\",\"md5\":"_s));
  }

  void motorAloneStartsAtZero() {
    const MAINVER motor = package("/fw/m.bin", bytes(5000, 3), "1.0");
    UpgradeLog log;
    download(log, u"CAM"_s, std::nullopt, motor, u"MOT"_s);
    QTRY_VERIFY(log.ended());
    QCOMPARE(log.doneCalls, 1);
    QVERIFY(log.progress.first().first <= 5000);
    QCOMPARE(log.progress.last(), qMakePair(qint64(5000), qint64(5000)));
  }

  void missingSizesGiveTotalZero() {
    MAINVER camera = package("/fw/c.bin", bytes(700, 4), "1.0");
    camera.SIZE.reset();
    UpgradeLog log;
    download(log, u"CAM"_s, camera, std::nullopt, std::nullopt);
    QTRY_VERIFY(log.ended());
    QCOMPARE(log.doneCalls, 1);
    QCOMPARE(log.progress.last(), qMakePair(qint64(700), qint64(0)));
  }

  // The server's digest in upper case never matches the computed lower-case one. The package
  // that was verified before stays on disk, and so does its record.
  void md5MismatchKeepsTheVerifiedPackage() {
    const MAINVER good = package("/fw/c.bin", bytes(1000, 5), "1.0");
    UpgradeLog first;
    download(first, u"CAM"_s, good, std::nullopt, std::nullopt);
    QTRY_VERIFY(first.ended());
    QCOMPARE(first.doneCalls, 1);
    const QString recorded = upgradeList();

    MAINVER upper = package("/fw2/c.bin", bytes(1200, 6), "1.1");
    upper.MD5 = upper.MD5->toUpper();
    const MAINVER motor = package("/fw/m.bin", bytes(10, 7), "1.0");
    UpgradeLog log;
    download(log, u"CAM"_s, upper, motor, u"MOT"_s);
    QTRY_VERIFY(log.ended());
    QCOMPARE(log.errors, QStringList{UpdateServerClient::kDownloadIncomplete});
    QCOMPARE(log.doneCalls, 0);
    QCOMPARE(fileBytes(telvane() + u"/CAM/c.bin"_s), bytes(1000, 5));
    QCOMPARE(upgradeList(), recorded);
    QCOMPARE(QDir(telvane() + u"/CAM"_s).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"c.bin"_s});
    QVERIFY(!QFile::exists(telvane() + u"/MOT"_s));  // the motor package is not fetched
  }

  void recordReplacedInPlace() {
    const QString before =
        uR"([{"type":"motor","name":"MOT","ver":"1","md5":"a","path":"/p/m"},)"
        uR"({"type":"camera","name":"CAM","ver":"1","md5":"b","path":"/p/c"},)"
        uR"({"type":"camera","name":"OTHER","ver":"3","md5":"c","path":"/p/o"}])"_s;
    Preferences::instance().setString(QString::fromLatin1(UpgradeInfo::kPreferencesKey), before);
    const MAINVER camera = package("/fw/c.bin", bytes(100, 8), "2.0");
    UpgradeLog log;
    download(log, u"CAM"_s, camera, std::nullopt, std::nullopt);
    QTRY_VERIFY(log.ended());
    const QString path = telvane() + u"/CAM/c.bin"_s;
    QCOMPARE(upgradeList(),
             uR"([{"type":"motor","name":"MOT","ver":"1","md5":"a","path":"/p/m"},)"
             uR"({"type":"camera","name":"CAM","ver":"2.0","md5":")"_s +
                 *camera.MD5 + uR"(","path":")"_s + path +
                 uR"("},)"_s
                 uR"({"type":"camera","name":"OTHER","ver":"3","md5":"c","path":"/p/o"}])"_s);
  }

  void undecodableRecordTextIsReplaced() {
    Preferences::instance().setString(QString::fromLatin1(UpgradeInfo::kPreferencesKey),
                                      u"{not json"_s);
    const MAINVER camera = package("/fw/c.bin", bytes(100, 8), "2.0");
    UpgradeLog log;
    download(log, u"CAM"_s, camera, std::nullopt, std::nullopt);
    QTRY_VERIFY(log.ended());
    QCOMPARE(UpgradeInfo::listFromText(upgradeList()).size(), 1);
  }

  void cancelDuringCamera() {
    const MAINVER camera = package("/fw/c.bin", bytes(400000, 1), "2.0");
    const MAINVER motor = package("/fw/m.bin", bytes(100, 2), "1.0");
    _server->addFault({.path = "/fw/c.bin", .stallAfter = size_t(50000)});
    UpgradeLog log;
    auto* repository = _repository.get();
    _repository->downloadUpgradeFiles(
        u"CAM"_s, camera, motor, u"MOT"_s, log.onError(),
        [&](qint64 received, qint64) {
          if (received > 0) repository->cancelDownload();
        },
        log.onDone());
    QTRY_VERIFY(log.ended());
    QCOMPARE(log.errors, QStringList{UpdateServerClient::kDownloadCanceled});
    QCOMPARE(packageRequests(), 1u);
    QVERIFY(filesBelow(telvane()).isEmpty());
    QVERIFY(upgradeList().isEmpty());
  }

  // The verified package cannot be put in place (a folder holds its name): the download fails
  // with the fixed text, records nothing and leaves no received file behind.
  void failedCommitIsAFailedDownload() {
    const MAINVER camera = package("/fw/c.bin", bytes(2000, 1), "2.0");
    const MAINVER motor = package("/fw/m.bin", bytes(100, 2), "1.0");
    QVERIFY(QDir().mkpath(telvane() + u"/CAM/c.bin/inside"_s));
    UpgradeLog log;
    download(log, u"CAM"_s, camera, motor, u"MOT"_s);
    QTRY_VERIFY(log.ended());
    QCOMPARE(log.errors, QStringList{UpdateServerClient::kFileDownloadFailed});
    QCOMPARE(log.doneCalls, 0);
    QVERIFY(upgradeList().isEmpty());
    QCOMPARE(QDir(telvane() + u"/CAM"_s)
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"c.bin"_s});
    QCOMPARE(packageRequests(), 1u);  // the motor package is not fetched
  }

  void unknownLengthIsNotRecorded() {
    const MAINVER camera = package("/fw/c.bin", bytes(3000, 1), "2.0");
    _server->addFault({.path = "/fw/c.bin", .noContentLength = true});
    UpgradeLog log;
    download(log, u"CAM"_s, camera, std::nullopt, std::nullopt);
    QTRY_VERIFY(log.ended());
    QCOMPARE(log.doneCalls, 1);
    QCOMPARE(fileBytes(telvane() + u"/CAM/c.bin"_s), bytes(3000, 1));
    QVERIFY(upgradeList().isEmpty());
  }

  // Quitting the application during a download removes the hidden partial file: nothing of ours
  // is left in the package folder.
  void quittingLeavesNoPartialFile() {
    const ordered_json camera = _server->addPackage("/fw/c.bin", bytes(1 << 20, 1), "2.0");
    _server->addFault({.path = "/fw/c.bin", .stallAfter = size_t(100000)});
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kQuitChild), QString::fromStdString(_server->baseUrl()) + u'\n' +
                                                    QString::fromStdString(camera.dump()));
    // The child leaves its suspended download behind on purpose.
    const QString asan = env.value(u"ASAN_OPTIONS"_s);
    env.insert(u"ASAN_OPTIONS"_s, (asan.isEmpty() ? asan : asan + u':') + u"detect_leaks=0"_s);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), telvane_test::programArguments());
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QStringList out = QString::fromLocal8Bit(child.readAllStandardOutput()).split(u'\n');
    QCOMPARE(out.value(1), u"files while transferring: 1"_s);
    QVERIFY(!out.value(0).isEmpty());
    QCOMPARE(filesBelow(out.value(0)), QStringList());
    // The child's own package folder (test mode, under its program name): remove what it made.
    if (out.value(0).contains(u"/.qttest/"_s)) QDir(out.value(0)).removeRecursively();
  }

  // Product names come from the telescope and package paths from the server: each must stay
  // one folder level below Telvane, and the request must stay on the update server.
  void hostileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::newRow("name ..") << u".."_s << u"/fw/c.bin"_s;
    QTest::newRow("name with a slash") << u"a/../../x"_s << u"/fw/c.bin"_s;
    QTest::newRow("name with a backslash") << u"a\\b"_s << u"/fw/c.bin"_s;
    QTest::newRow("name of a drive") << u"C:CAM"_s << u"/fw/c.bin"_s;
    QTest::newRow("name of a device") << u"NUL"_s << u"/fw/c.bin"_s;
    QTest::newRow("segment with a trailing dot") << u"CAM"_s << u"/fw/c.bin."_s;
    QTest::newRow("segment ..") << u"CAM"_s << u"/fw/.."_s;
    QTest::newRow("empty segment") << u"CAM"_s << u"/fw/"_s;
    QTest::newRow("segment with a backslash") << u"CAM"_s << u"/fw/..\\..\\x"_s;
    QTest::newRow("path to another host") << u"CAM"_s << u"//other.example/c.bin"_s;
    QTest::newRow("path without a slash") << u"CAM"_s << u"@other.example/c.bin"_s;
  }
  void hostileNames() {
    QFETCH(QString, name);
    QFETCH(QString, url);
    MAINVER camera = package("/fw/c.bin", bytes(100, 1), "2.0");
    camera.URL = url;
    UpgradeLog log;
    download(log, name, camera, std::nullopt, std::nullopt);
    QTRY_VERIFY(log.ended());
    QCOMPARE(log.errors.size(), 1);
    QCOMPARE(log.doneCalls, 0);
    QCOMPARE(packageRequests(), 0u);
    // Nothing was written, in the package folder or next to it.
    QCOMPARE(filesBelow(QFileInfo(telvane()).path()), QStringList());
  }

#ifdef Q_OS_UNIX
  // Packages are kept in the user's own folder, closed to other users: a folder left open is
  // narrowed before anything is written into it, and a symbolic link planted in its place is
  // refused, so nothing is written through it.
  void packageFolderIsPrivate() {
    QVERIFY(!telvane().startsWith(QDir::tempPath() + u'/'));
    QVERIFY(QDir().mkpath(telvane()));
    QVERIFY(QFile::setPermissions(telvane(), QFile::Permissions(0x7777)));
    const MAINVER camera = package("/fw/c.bin", bytes(100, 8), "2.0");
    UpgradeLog log;
    download(log, u"CAM"_s, camera, std::nullopt, std::nullopt);
    QTRY_VERIFY(log.ended());
    QCOMPARE(log.doneCalls, 1);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(telvane()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0700u);

    QVERIFY(QDir(telvane()).removeRecursively());
    QTemporaryDir elsewhere;
    QVERIFY(QFile::link(elsewhere.path(), telvane()));
    UpgradeLog planted;
    download(planted, u"CAM"_s, camera, std::nullopt, std::nullopt);
    QTRY_VERIFY(planted.ended());
    QCOMPARE(planted.errors.size(), 1);
    QVERIFY2(planted.errors.first().contains(u"symbolic link"_s),
             qPrintable(planted.errors.first()));
    QCOMPARE(filesBelow(elsewhere.path()), QStringList());
    QVERIFY(QFile::remove(telvane()));
  }
#endif
};

TELVANE_GUILESS_TEST_MAIN(UpgradeDownloadTest)
#include "upgrade_download_test.moc"
