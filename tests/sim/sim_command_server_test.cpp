// The simulated telescope's command side, driven through the real command client: the answers
// other screens and tests rely on (power-off, band, password, firmware upgrade) and its faults.
#include "event/update_modify_password_result.h"
#include "event/update_pc_firmware_update_info.h"
#include "event/update_power_off_info.h"
#include "event/update_reset_password_result.h"
#include "event/update_wifi_freq.h"
#include "event/update_wifi_freq_set_result.h"
#include "model/modify_password_cmd.h"
#include "model/pc_firmware_update_cmd.h"
#include "model/power_off_cmd.h"
#include "model/reset_password_cmd.h"
#include "model/wifi_freq_info.h"
#include "network/cmd_client_impl.h"
#include "network/endpoints.h"
#include "sim/simulator.h"
#include "support/sim_endpoints.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "util/event_bus.h"
#include "util/timings.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// Each test drives a fresh simulator through a real command client over loopback. init() starts
// the simulator, redirects the endpoints to it, subscribes to the answer events and connects. A
// test then sends a command as JSON, and the answer comes back through the event bus into one of
// the lists below. Since answers arrive asynchronously, tests wait with the QTRY macros for a list
// to grow before they read its last entry. Some tests also check or preset the simulator's own
// values through telescope().
class SimCommandServerTest : public QObject {
  Q_OBJECT

  QTemporaryDir packages;
  std::unique_ptr<Simulator> sim;
  std::unique_ptr<CmdClientImpl> client;
  std::unique_ptr<QObject> context;
  std::vector<EventSubscription> subs;
  // One entry per event, in order of arrival, so size() counts the answers so far and last() is
  // the newest. Qt Test runs every test on the same object, so init() has to empty these lists.
  QList<PowerOffInfo> powerOff;
  QList<WifiFreqInfo> bands;
  QList<WifiFreqSetResult> bandChanges;
  QList<ModifyPasswordResult> passwordChanges;
  QList<ResetPasswordResult> passwordResets;
  QList<PCFirmwareUpdateInfo> upgrade;

  // The reference is valid only until cleanup() destroys the simulator; fetch it anew in each
  // test.
  SimCommandServer& telescope() { return sim->command(); }

  void send(const Json& command) { client->sendStrToServer(message_json::compact(command)); }

  void connectClient() {
    // The spy exists before connect() is called, so the signal cannot be missed. A failing
    // QTRY_COMPARE returns from this helper only, not from its caller, which is why init() calls
    // it as its very last step.
    QSignalSpy connected(client.get(), &CmdClient::connected);
    client->connect(QString::fromLatin1(Endpoints::kWifiAddress), true);
    QTRY_COMPARE(connected.size(), 1);
  }

  QString packageUrl(const char* path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(sim->updatePort()).arg(QLatin1String(path));
  }

 private Q_SLOTS:
  void initTestCase() {
    useTestEnvironment();
    QVERIFY(packages.isValid());
  }

  void init() {
    Timings t;
    // Short delays keep the start-up exchange and a reconnect well inside the five seconds a QTRY
    // macro waits by default.
    t.startupExchangeDelay = 10ms;
    t.reconnectDelay = 10ms;
    Timings::set(t);
    sim = std::make_unique<Simulator>(Simulator::Options{.packagesRoot = packages.path()});
    QVERIFY(sim->start());
    // Longer than a default QTRY wait, so periodic status reports stay out of the way; the last
    // test shortens the period when it needs them.
    telescope().setStatusPeriod(60s);
    telescope().setUpgradeStepPeriod(1ms);
    telescope().setPowerOffDelay(1ms);
    // Has to follow start() and precede the client's connect(), which would otherwise not be aimed
    // at this simulator. cleanup() undoes it with clearOverride().
    pointEndpointsAt(*sim);
    client = std::make_unique<CmdClientImpl>();
    context = std::make_unique<QObject>();
    powerOff.clear();
    bands.clear();
    bandChanges.clear();
    passwordChanges.clear();
    passwordResets.clear();
    upgrade.clear();
    auto& bus = eventBus();
    subs.push_back(bus.subscribe<UpdatePowerOffInfo>(
        context.get(), [this](const UpdatePowerOffInfo& e) { powerOff << e.powerOffInfo; }));
    subs.push_back(bus.subscribe<UpdateWifiFreq>(
        context.get(), [this](const UpdateWifiFreq& e) { bands << e.wifiFreqInfo; }));
    subs.push_back(bus.subscribe<UpdateWifiFreqSetResult>(
        context.get(),
        [this](const UpdateWifiFreqSetResult& e) { bandChanges << e.wifiFreqSetResult; }));
    subs.push_back(bus.subscribe<UpdateModifyPasswordResult>(
        context.get(), [this](const UpdateModifyPasswordResult& e) {
          passwordChanges << e.modifyPasswordResult;
        }));
    subs.push_back(bus.subscribe<UpdateResetPasswordResult>(
        context.get(),
        [this](const UpdateResetPasswordResult& e) { passwordResets << e.resetPasswordResult; }));
    subs.push_back(bus.subscribe<UpdatePCFirmwareUpdateInfo>(
        context.get(),
        [this](const UpdatePCFirmwareUpdateInfo& e) { upgrade << e.pcFirmwareUpdateInfo; }));
    connectClient();
  }

  void cleanup() {
    // The order matters. Subscriptions go first, so that no handler appends during teardown. The
    // client goes before the simulator, so that it does not see a lost link and begin to
    // reconnect. The bus, endpoints and timings are global and are reset last, when their users
    // are gone.
    subs.clear();
    client.reset();
    context.reset();
    sim.reset();
    EventBus::resetInstance();
    Endpoints::clearOverride();
    Timings::reset();
  }

  void powerOffRefusedWhileBusyThenAccepted() {
    // Set directly in the simulator. It stays true for the whole test, so the two requests differ
    // only in opt: "1" is refused while busy, "2" goes through regardless.
    telescope().values().busy = true;
    send(PowerOffCmd{.opt = QStringLiteral("1")}.toJson());
    QTRY_COMPARE(powerOff.size(), 1);
    QCOMPARE(powerOff.last().status, QStringLiteral("fail"));
    QVERIFY(!telescope().isPoweredOff());

    // Created before the request, because the simulator switches off about 1 ms after accepting
    // and the signal could otherwise be missed.
    QSignalSpy off(&telescope(), &SimCommandServer::poweredOff);
    send(PowerOffCmd{.opt = QStringLiteral("2")}.toJson());
    QTRY_COMPARE(powerOff.size(), 2);
    QCOMPARE(powerOff.last(),
             (PowerOffInfo{.cmd = QStringLiteral("poweroff"), .status = QStringLiteral("ok")}));
    // Then it is gone: the link drops and nothing answers until it is switched on again.
    QTRY_COMPARE(off.count(), 1);
    QTRY_VERIFY(!client->isConnected());
    QVERIFY(telescope().isPoweredOff());
    telescope().powerOn();
    // Nobody calls connect() again here: the client must restore the link by itself, using the
    // short reconnect delay from init().
    QTRY_VERIFY(client->isConnected());
  }

  void powerOffFirstRequestAcceptedWhenIdle() {
    // The same opt "1" that is refused while busy is accepted here, since a new simulator starts
    // out not busy.
    send(PowerOffCmd{.opt = QStringLiteral("1")}.toJson());
    QTRY_COMPARE(powerOff.size(), 1);
    QCOMPARE(powerOff.last().status, QStringLiteral("ok"));
  }

  void bandChangeAndRequest() {
    send(
        WifiFreqInfo{.cmd = QStringLiteral("wifi_freq_set"), .mode = QStringLiteral("2")}.toJson());
    QTRY_COMPARE(bandChanges.size(), 1);
    QCOMPARE(bandChanges.last().status, std::optional<QString>(QStringLiteral("ok")));
    // Asks for the band in a separate request, which shows that the change was stored and not
    // merely acknowledged.
    client->sendDevWifiFreqGet();
    QTRY_COMPARE(bands.size(), 1);
    QCOMPARE(bands.last().mode, std::optional<QString>(QStringLiteral("2")));
    // Mode "3" is answered with "fail" rather than ignored, so the client still gets a result for
    // each request.
    send(
        WifiFreqInfo{.cmd = QStringLiteral("wifi_freq_set"), .mode = QStringLiteral("3")}.toJson());
    QTRY_COMPARE(bandChanges.size(), 2);
    QCOMPARE(bandChanges.last().status, std::optional<QString>(QStringLiteral("fail")));
  }

  void passwordChangeAndReset() {
    // Preset to a known value that differs from the passwords sent below, so the final comparison
    // can only hold if the reset restored it.
    telescope().values().factoryPassword = QStringLiteral("factory1");
    // Five characters are refused; the eleven of "long enough", space included, are accepted.
    send(ModifyPasswordCmd{.passwd = QStringLiteral("short")}.toJson());
    QTRY_COMPARE(passwordChanges.size(), 1);
    QCOMPARE(passwordChanges.last().status, std::optional<QString>(QStringLiteral("fail")));
    send(ModifyPasswordCmd{.passwd = QStringLiteral("long enough")}.toJson());
    QTRY_COMPARE(passwordChanges.size(), 2);
    QCOMPARE(passwordChanges.last().op, std::optional<QString>(QStringLiteral("modi_pwd")));
    QCOMPARE(passwordChanges.last().status, std::optional<QString>(QStringLiteral("ok")));
    QCOMPARE(telescope().values().password, QStringLiteral("long enough"));
    send(ResetPasswordCmd{}.toJson());
    QTRY_COMPARE(passwordResets.size(), 1);
    QCOMPARE(passwordResets.last().status, std::optional<QString>(QStringLiteral("ok")));
    QCOMPARE(telescope().values().password, QStringLiteral("factory1"));
  }

  // Each failing row departs from the success row in one input only, so its ret code belongs to
  // that cause: "3" for a digest that does not match, "1" for a package that cannot be fetched,
  // and the forced code handed back unchanged.
  void firmwareUpgrade_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("rightDigest");
    QTest::addColumn<QString>("forcedFailure");
    QTest::addColumn<QString>("ret");  // empty: success
    QTest::newRow("success") << "/CAM/cam.bin" << true << QString() << QString();
    QTest::newRow("tampered package") << "/CAM/cam.bin" << false << QString() << "3";
    QTest::newRow("not served") << "/CAM/missing.bin" << true << QString() << "1";
    QTest::newRow("low battery") << "/CAM/cam.bin" << true << "5"
                                 << "5";
  }
  void firmwareUpgrade() {
    QFETCH(QString, path);
    QFETCH(bool, rightDigest);
    QFETCH(QString, forcedFailure);
    QFETCH(QString, ret);
    const QByteArray package(100000, 'x');
    // Published for every row, including "not served", which fails only because it asks for
    // another path.
    sim->updateServer()->addPackage("/CAM/cam.bin", package, "1.3.0");
    telescope().setUpgradeFailure(forcedFailure);
    // Taken from the same bytes that are served, so rows with the right digest pass the
    // simulator's check of the download.
    const QString md5 =
        rightDigest ? QString::fromLatin1(
                          QCryptographicHash::hash(package, QCryptographicHash::Md5).toHex())
                    : QStringLiteral("00000000000000000000000000000000");
    send(PCFirmwareUpdateCmd{.dev = QStringLiteral("1"),
                             .nver = QStringLiteral("1.3.0"),
                             .bin = QStringLiteral("cam.bin"),
                             .md5 = md5,
                             .url = packageUrl(path.toLatin1().constData())}
             .toJson());
    // Waits for a final status, since "upgrading" reports may come first. The isEmpty() test must
    // stay in front: last() on an empty list is not allowed.
    QTRY_VERIFY(!upgrade.isEmpty() && (upgrade.last().status == QLatin1String("ok") ||
                                       upgrade.last().status == QLatin1String("fail")));
    if (ret.isEmpty()) {
      QCOMPARE(upgrade.last().progressBar, QStringLiteral("100"));
      // At least two reports must come before the final one, and the first must be "upgrading".
      QVERIFY(upgrade.size() > 2);  // progress before the end
      QCOMPARE(upgrade.first().status, QStringLiteral("upgrading"));
      QCOMPARE(telescope().values().firmwareVer, QStringLiteral("1.3.0"));
      QCOMPARE(telescope().lastUpgradePackage(), package);
    } else {
      // A failed upgrade gives exactly one answer with no progress before it, and the version
      // stays at the simulator's initial "1.2.0".
      QCOMPARE(upgrade.size(), 1);
      QCOMPARE(upgrade.last().status, QStringLiteral("fail"));
      QCOMPARE(upgrade.last().ret, ret);
      QCOMPARE(telescope().values().firmwareVer, QStringLiteral("1.2.0"));
    }
  }

  // The host in the URL lies in a range reserved for documentation. No package is published in
  // this test, so the fetch ends with the same ret "1" as the "not served" row.
  void upgradeFetchesFromThisMachineOnly() {
    // Whatever address it is given, the simulator never leaves loopback.
    send(PCFirmwareUpdateCmd{.dev = QStringLiteral("2"),
                             .nver = QStringLiteral("9.9.9"),
                             .bin = QStringLiteral("m.bin"),
                             .md5 = QStringLiteral("00"),
                             .url = QStringLiteral("http://192.0.2.1:8080/m.bin")}
             .toJson());
    QTRY_COMPARE(upgrade.size(), 1);
    QCOMPARE(upgrade.last().ret, QStringLiteral("1"));
  }

  void statusReportsFollowStartStatus() {
    // The client sends this itself after connecting, and exactly once. The newline is part of the
    // text being matched.
    QTRY_COMPARE(telescope().countReceived(QStringLiteral("start_status\n")), 1);
    telescope().setStatusPeriod(5ms);
    // These are messages the client sends, and they follow the simulator's now 5 ms status period.
    // The count keeps rising between polls, so the test needs "at least" instead of an exact
    // number.
    QTRY_VERIFY(telescope().countReceived(QStringLiteral("keep_alive\n")) >= 5);
  }
};

// The moc include below must stay, because a class with Q_OBJECT is declared in this .cpp file.
TELVANE_GUILESS_TEST_MAIN(SimCommandServerTest)
#include "sim_command_server_test.moc"
