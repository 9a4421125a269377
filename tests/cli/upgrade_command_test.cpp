// `telvane-cli upgrade`, run in process against the simulated telescope on loopback, with
// packages that the app's own download code fetched from the simulator's update server.
#include "cli/upgrade_command.h"
#include "model/upgrade_info.h"
#include "model/version_info.h"
#include "network/cmd_client_impl.h"
#include "network/endpoints.h"
#include "repository/update_server_client.h"
#include "sim/simulator.h"
#include "support/sim_endpoints.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "telescope_home/model/firmware_file_server.h"
#include "util/event_bus.h"
#include "util/preferences.h"
#include "util/timings.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// The output strings are declared before the streams because each stream's initializer takes the
// address of its string. A stream goes on writing to the same string after clear(), so a test can
// empty _out between two runs. Each test gets a new simulator from init(), while the temporary
// directory serves the whole class.
class UpgradeCommandTest : public QObject {
  Q_OBJECT

  QTemporaryDir _dir;
  QByteArray _savedTmpdir;
  std::unique_ptr<Simulator> _sim;
  QString _out;
  QString _err;
  QTextStream _outStream{&_out};
  QTextStream _errStream{&_err};

  // The address is the telescope's own Wi-Fi address, not loopback. The endpoint override made in
  // init() sends the traffic to the simulator, so the command runs with the same device address as
  // in real use.
  CliContext context(QStringList args, bool json = false) {
    return CliContext{.out = _outStream,
                      .err = _errStream,
                      .json = json,
                      .timeout = 60s,
                      .args = std::move(args),
                      .deviceIp = QStringLiteral("10.0.0.1")};
  }

  // Both packages are version 2.0.0, above the 1.0.3 motor and 1.2.0 camera versions that the
  // simulated telescope reports at first, so a run has two upgrades to plan.
  void downloadPackages() {
    SimUpdateServer* update = _sim->updateServer();
    const auto motor = MAINVER::fromJson(
        update->addPackage("/fw/SIM_MOTOR_2.0.0.bin", QByteArray(100000, 'm'), "2.0.0"));
    const auto camera = MAINVER::fromJson(
        update->addPackage("/fw/SIM_CAM_2.0.0.bin", QByteArray(300000, 'c'), "2.0.0"));
    UpdateServerClient repository;
    bool done = false;
    QString error;
    repository.downloadUpgradeFiles(
        QStringLiteral("SIM_CAM"), camera, motor, QStringLiteral("SIM_MOTOR"),
        [&](const QString& e) { error = e; }, [](qint64, qint64) {}, [&] { done = true; });
    // Waiting for either outcome lets a reported error end the wait at once, and the next check
    // then prints its text instead of a bare timeout.
    QTRY_VERIFY_WITH_TIMEOUT(done || !error.isEmpty(), 20000);
    QVERIFY2(error.isEmpty(), qPrintable(error));
  }

 private Q_SLOTS:
  void initTestCase() {
    useTestEnvironment();
    _savedTmpdir = qgetenv("TMPDIR");
    // On Unix, Qt takes its temporary path from TMPDIR, so temporary files land in the directory
    // that is removed with this object. The former value is put back in cleanupTestCase().
    qputenv("TMPDIR", _dir.path().toUtf8());
  }
  void cleanupTestCase() { qputenv("TMPDIR", _savedTmpdir); }

  void init() {
    // The short delays are installed before the simulator and the download client exist, so
    // nothing is created under the default ones.
    Timings t;
    t.startupExchangeDelay = 10ms;
    t.asyncCommandDelay = 20ms;
    t.closeGrace = 200ms;
    Timings::set(t);
    Simulator::Options options;
    options.packagesRoot = _dir.path() + QStringLiteral("/packages");
    _sim = std::make_unique<Simulator>(options);
    QVERIFY(_sim->start());
    _sim->command().setUpgradeStepPeriod(20ms);
    // The simulator's port is known only after start() has succeeded, so the override can't be
    // built earlier.
    EndpointOverride o;
    o.updateServerBase = QStringLiteral("http://127.0.0.1:") + QString::number(_sim->updatePort());
    o.firmwarePort = 0;
    Endpoints::setOverride(o);
    pointEndpointsAt(*_sim);
    // What an earlier test stored under this key is removed before the new download starts, so
    // that each test begins from the same state.
    Preferences::instance().remove(QString::fromLatin1(UpgradeInfo::kPreferencesKey));
    downloadPackages();
    _out.clear();
    _err.clear();
  }
  void cleanup() {
    // The input is a stream local to the test function and is gone by now. Clearing the pointer
    // keeps the next run from reading through it. The shared client and file server are then shut
    // down while the simulator still exists.
    setUpgradeConfirmationInput(nullptr);
    CmdClientImpl::resetShared();
    FirmwareFileServer::stopShared();
    _sim.reset();
    EventBus::resetInstance();
    Endpoints::clearOverride();
    Timings::reset();
  }

  void upgradesMotorThenCamera() {
    auto ctx = context({QStringLiteral("--yes")});
    QCOMPARE(runUpgrade(ctx), 0);
    QVERIFY2(_err.isEmpty(), qPrintable(_err));
    const QStringList lines = _out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), QStringLiteral("Motor: SIM_MOTOR 1.0.3 -> 2.0.0"));
    QCOMPARE(lines.value(1), QStringLiteral("Camera: SIM_CAM 1.2.0 -> 2.0.0"));
    QVERIFY(lines.value(2).startsWith(QStringLiteral("Serving the packages at http://127.0.0.1:")));
    // indexOf() gives -1 for a missing line. The motor line must come after the first line, and
    // the camera line after it, so the check fails if either is absent or the order is swapped.
    const qsizetype motor = lines.indexOf(QStringLiteral("Upgrading motor, please wait..."));
    const qsizetype camera = lines.indexOf(QStringLiteral("Upgrading camera, please wait..."));
    QVERIFY(motor > 0 && camera > motor);
    QVERIFY(lines.contains(QStringLiteral("motor 40 %")));
    QVERIFY(lines.contains(QStringLiteral("camera 80 %")));
    QCOMPARE(lines.value(lines.size() - 2), QStringLiteral("Upgrade success!"));
    QCOMPARE(lines.last(), QStringLiteral("Now: camera firmware 2.0.0, motor firmware 2.0.0"));
    QCOMPARE(_sim->command().values().motorVer, QStringLiteral("2.0.0"));
    QCOMPARE(_sim->command().values().firmwareVer, QStringLiteral("2.0.0"));
    // The server notices the closed link only when its events run, so the count is polled rather
    // than read once.
    QTRY_COMPARE(_sim->command().clientCount(), 0);

    // Nothing newer is left.
    _out.clear();
    // The telescope now reports 2.0.0 for both parts, equal to the packages. An equal version is
    // not an upgrade, and having nothing to do still returns 0.
    auto again = context({QStringLiteral("--yes")});
    QCOMPARE(runUpgrade(again), 0);
    QVERIFY(_out.startsWith(QStringLiteral("No downloaded package is newer")));
  }

  void refusedOrNotConfirmed_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("ret");
    QTest::addColumn<QString>("failure");
    // In this row the run ends at the question. The other two rows accept it, one with "y" and one
    // with "yes", and fail on the telescope's reply.
    QTest::newRow("not confirmed") << QStringLiteral("n") << QString()
                                   << QStringLiteral("not confirmed; nothing was upgraded");
    QTest::newRow("telescope refuses") << QStringLiteral("y") << QStringLiteral("6")
                                       << QStringLiteral(
                                              "Insufficient storage space, please "
                                              "clean up the device space first.");
    QTest::newRow("ret 4") << QStringLiteral("yes") << QStringLiteral("4")
                           << QStringLiteral("Upgrade failed!");
  }
  void refusedOrNotConfirmed() {
    QFETCH(QString, answer);
    QFETCH(QString, ret);
    QFETCH(QString, failure);
    _sim->command().setUpgradeFailure(ret);
    QString typed = answer + QLatin1Char('\n');
    QTextStream input(&typed);
    setUpgradeConfirmationInput(&input);
    // Without --yes the command has to ask. In JSON mode the question is expected on the error
    // stream, while the plan event appears on the output stream even if the answer is no.
    auto ctx = context({}, true);
    QCOMPARE(runUpgrade(ctx), 1);
    QVERIFY2(_err.contains(QStringLiteral("Do you want to upgrade now?")), qPrintable(_err));
    QVERIFY2(_err.contains(QStringLiteral("telvane-cli: ") + failure), qPrintable(_err));
    QVERIFY(_out.contains(QStringLiteral(R"({"event":"plan","part":"motor","version":"2.0.0"})")));
    // The motor is the first part to be upgraded, so its old version shows that the run changed
    // nothing.
    QCOMPARE(_sim->command().values().motorVer, QStringLiteral("1.0.3"));
  }

  void linkLostEndsTheRun() {
    _sim->command().setUpgradeFault(SimCommandServer::UpgradeFault::dropLink);
    auto ctx = context({QStringLiteral("--yes")});
    QCOMPARE(runUpgrade(ctx), 1);
    // The text is checked as well as the exit code, because a refusal also returns 1.
    QVERIFY2(_err.contains(QStringLiteral("connection to the telescope was lost")),
             qPrintable(_err));
  }
};

TELVANE_GUILESS_TEST_MAIN(UpgradeCommandTest)
#include "upgrade_command_test.moc"
