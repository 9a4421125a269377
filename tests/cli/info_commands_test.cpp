// `telvane-cli info` and `monitor`, run in process against the simulated telescope on loopback.
#include "cli/info_commands.h"
#include "network/cmd_client_impl.h"
#include "network/endpoints.h"
#include "sim/simulator.h"
#include "support/mute_peer.h"
#include "support/sim_endpoints.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "util/event_bus.h"
#include "util/timings.h"

#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// Runs runInfo and runMonitor in process against a simulated telescope started afresh for each
// test, with what they print caught in two strings. init() shortens the waits, starts the
// simulator and points the endpoints at it before a command can connect. The client, event bus,
// timings and endpoint override are shared by the whole process, so cleanup() resets them between
// tests. One test swaps in a peer that hangs up, another holds the handshake back, and the monitor
// test scripts the telescope from the number of answers it has received.
class InfoCommandsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Simulator> sim;
  QString out;
  QString err;
  // The streams come after their strings so that they are destroyed first: a QTextStream keeps a
  // pointer to its string and flushes into it at the end.
  QTextStream outStream{&out};
  QTextStream errStream{&err};

  CliContext context(bool json, std::optional<std::chrono::milliseconds> timeout = {}) {
    return CliContext{
        .out = outStream, .err = errStream, .json = json, .timeout = timeout, .args = {}};
  }

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  void init() {
    Timings t;
    t.startupExchangeDelay = 10ms;
    t.reconnectDelay = 5ms;
    t.closeGrace = 200ms;
    Timings::set(t);
    sim = std::make_unique<Simulator>();
    QVERIFY(sim->start());
    pointEndpointsAt(*sim);
    out.clear();
    err.clear();
  }

  void cleanup() {
    // The monitor test ends through requestCliStop(); a request left standing would carry over
    // into the next test.
    clearCliStop();
    // The client is reset while the simulator still exists, so that it does not see its peer
    // vanish.
    CmdClientImpl::resetShared();
    sim.reset();
    EventBus::resetInstance();
    Endpoints::clearOverride();
    Timings::reset();
  }

  void infoAsJson() {
    sim->command().values().battery = QStringLiteral("64");
    // The quotes in the name check the escaping: Scope "7" must come out as \"7\" inside the JSON
    // string. The whole line is compared, so the order of the keys counts too.
    sim->command().values().deviceName = QStringLiteral("Scope \"7\"");
    auto ctx = context(true, 10s);
    QCOMPARE(runInfo(ctx), 0);
    QCOMPARE(out,
             QStringLiteral(
                 "{\"device\":{\"DEVICE_NAME\":\"Scope \\\"7\\\"\",\"CAMERA_NAME\":\"SIM CAM\","
                 R"("MOTOR_NAME":"SIM MOTOR","FIRMWARE_VER":"1.2.0","MOTOR_VER":"1.0.3",)"
                 R"("SN":"SIM000001"},"status":{"sta_sys_battery":"64","sta_storage":"35",)"
                 R"("sta_wifi_link_quality":"90","sta_motor":"1"}})"
                 "\n"));
    QVERIFY(err.isEmpty());
    // It leaves the telescope as the app does.
    QTRY_COMPARE(sim->command().clientCount(), 0);
    QVERIFY(!CmdClientImpl::shared().isConnected());
  }

  void infoAsText() {
    auto ctx = context(false, 10s);
    QCOMPARE(runInfo(ctx), 0);
    QVERIFY2(out.contains(QStringLiteral("Telescope         STL_SIM01\n")), qPrintable(out));
    QVERIFY(out.contains(QStringLiteral("Battery           80 %\n")));
    // The text form puts the motor state into words, where the JSON form passes on the raw "1".
    QVERIFY(out.contains(QStringLiteral("Motor link        connected\n")));
  }

  void infoWithoutATelescope() {
    MutePeer peer;
    peer.setHangUpAtOnce(true);
    QVERIFY(peer.listen());
    // Starts from the override init() made and changes the command port alone, so the other
    // endpoints stay on the simulator.
    EndpointOverride o = Endpoints::override_();
    o.cmdPort = peer.port();
    Endpoints::setOverride(o);

    auto ctx = context(true, 20s);
    QCOMPARE(runInfo(ctx), 1);
    QVERIFY(out.isEmpty());
    QVERIFY2(
        err.startsWith(QStringLiteral("telvane-cli: no telescope answered at ws://127.0.0.1:")),
        qPrintable(err));
    // The attempts run out before the 20 s limit does, and the message gives the count. Even in
    // JSON mode stdout stays empty on failure.
    QVERIFY2(err.contains(QStringLiteral("gave up after 11 attempts")), qPrintable(err));
  }

  void infoTimesOut() {
    // With the handshake held back the connection neither opens nor fails, so only the time limit
    // can end the run. The message gives it in seconds: 300 ms reads as 0.3 s.
    sim->command().setHoldHandshakes(true);
    auto ctx = context(false, 300ms);
    QCOMPARE(runInfo(ctx), 1);
    QVERIFY2(err.contains(QStringLiteral("within 0.3 s")), qPrintable(err));
  }

  void monitorFollowsTheLinkAndAnswersStatusReports() {
    SimCommandServer& telescope = sim->command();
    telescope.setStatusPeriod(20ms);
    // Drop the link once, after the first few answers; the monitor sees it go and come back.
    QObject::connect(
        &telescope, &SimCommandServer::messageReceived, &telescope,
        [&telescope](const QString& text) {
          // The count runs on across the dropped link, so the steps are numbered over the whole
          // test: answer 3 drops the link, answer 5 sends a report with a bare number, answer 6
          // asks the monitor to stop.
          if (text == QLatin1String("keep_alive\n") && telescope.countReceived(text) == 3)
            telescope.dropConnections();
          if (text == QLatin1String("keep_alive\n") && telescope.countReceived(text) == 5)
            telescope.sendRaw(QStringLiteral(R"({"cmd":"get_status","sta_motor":2})"));
          if (text == QLatin1String("keep_alive\n") && telescope.countReceived(text) == 6)
            requestCliStop();  // as Ctrl+C does
        });
    auto ctx = context(true, 20s);
    QCOMPARE(runMonitor(ctx), 0);
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The checks below need six lines (connected, a report, disconnected, reconnecting, connected,
    // dropped), so this asks for at least one more.
    QVERIFY(lines.size() > 6);
    QCOMPARE(lines.first(), QStringLiteral(R"({"event":"connected"})"));
    QVERIFY(lines.contains(
        QStringLiteral(R"({"event":"report","cmd":"get_status","fields":{"sta_sys_battery":"80",)"
                       R"("sta_storage":"35","sta_wifi_link_quality":"90","sta_motor":"1"}})")));
    const auto down = lines.indexOf(QStringLiteral(R"({"event":"disconnected"})"));
    // indexOf() gives -1 for a missing line, and 0 is taken by the first "connected".
    QVERIFY(down > 0);
    QCOMPARE(lines.at(down + 1), QStringLiteral(R"({"event":"reconnecting"})"));
    QCOMPARE(lines.at(down + 2), QStringLiteral(R"({"event":"connected"})"));
    QVERIFY(lines.contains(
        QStringLiteral("{\"event\":\"dropped\",\"error\":\"\\\"sta_motor\\\" is a JSON number, "
                       "expected a string\"}")));
    QVERIFY(telescope.countReceived(QStringLiteral("keep_alive\n")) >= 6);
  }
};

TELVANE_GUILESS_TEST_MAIN(InfoCommandsTest)
#include "info_commands_test.moc"
