// The command client against the simulated telescope on loopback, with shrunk timings: the
// start-up exchange, the answer to status reports, dropped reports, the reconnect rules, the
// liveness close, user disconnect, and the exact bytes of every outgoing command.
#include "event/update_mobile_info.h"
#include "model/modify_password_cmd.h"
#include "model/pc_firmware_update_cmd.h"
#include "model/power_off_cmd.h"
#include "model/reset_password_cmd.h"
#include "model/wifi_freq_info.h"
#include "network/cmd_client_impl.h"
#include "network/cmd_dispatch.h"
#include "network/endpoints.h"
#include "sim/simulator.h"
#include "support/mute_peer.h"
#include "support/sim_endpoints.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "util/event_bus.h"
#include "util/preferences.h"
#include "util/timings.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The telescope's own address: only the endpoint override sends it to the simulator.
const QString kIp = QString::fromLatin1(Endpoints::kWifiAddress);

// Every link signal of the client, in order.
struct LinkLog {
  QStringList order;
  // Matches whole strings, so a misspelt signal name counts 0 instead of failing. A check that
  // expects 0 has to spell the name exactly as attach() records it.
  int count(const char* what) const { return static_cast<int>(order.count(QLatin1String(what))); }
  // The client is the context object, so the connections end with it. The lambdas hold a pointer
  // to this log, which therefore has to stay at one address while the client can still emit.
  void attach(CmdClient& c) {
    QObject::connect(&c, &CmdClient::connected, &c,
                     [this] { order << QStringLiteral("connected"); });
    QObject::connect(&c, &CmdClient::connectFailed, &c,
                     [this] { order << QStringLiteral("failed"); });
    QObject::connect(&c, &CmdClient::disconnected, &c,
                     [this] { order << QStringLiteral("disconnected"); });
    QObject::connect(&c, &CmdClient::reconnecting, &c,
                     [this] { order << QStringLiteral("reconnecting"); });
  }
};

// Every report event on the bus, by name, in delivery order.
class EventLog : public QObject {
 public:
  QStringList names;
  QList<StatusInfo> statusInfos;
  // Looked up at each delivery, so a test may set it after the log has subscribed. It runs inside
  // the delivery, when the event's name is already in the list.
  std::function<void()> onMobileInfo;

  EventLog() {
    on<UpdateMobileInfo>("UpdateMobileInfo", [this](const UpdateMobileInfo&) {
      if (onMobileInfo) onMobileInfo();
    });
    on<UpdateStatusInfo>("UpdateStatusInfo",
                         [this](const UpdateStatusInfo& e) { statusInfos << e.statusInfo; });
    on<UpdatePCFirmwareUpdateInfo>("UpdatePCFirmwareUpdateInfo");
    on<UpdatePowerOffInfo>("UpdatePowerOffInfo");
    on<UpdateWifiFreq>("UpdateWifiFreq");
    on<UpdateWifiFreqSetResult>("UpdateWifiFreqSetResult");
    on<UpdateModifyPasswordResult>("UpdateModifyPasswordResult");
    on<UpdateResetPasswordResult>("UpdateResetPasswordResult");
  }
  int count(const char* name) const { return static_cast<int>(names.count(QLatin1String(name))); }

 private:
  // Records the name before running the extra handler, so a handler that looks at the names finds
  // its own event there. E cannot be deduced from the arguments, so each call names it. Without an
  // extra handler the function is empty and has to be tested before the call.
  template <class E>
  void on(const char* name, std::function<void(const E&)> extra = {}) {
    _subs.push_back(eventBus().subscribe<E>(this, [this, name, extra](const E& e) {
      names << QString::fromLatin1(name);
      if (extra) extra(e);
    }));
  }
  std::vector<EventSubscription> _subs;
};

// Builds a frame whose values are all JSON text: the pair "mode", "2" becomes "mode":"2", never
// the number 2. The client drops reports with numbers in place of text, so a number here would
// change what a test checks.
Json object(std::initializer_list<std::pair<const char*, const char*>> keys) {
  Json j = Json::object();
  for (const auto& [k, v] : keys) j[k] = v;
  return j;
}

}  // namespace

class CmdClientTest : public QObject {
  Q_OBJECT

  std::unique_ptr<Simulator> sim;
  std::unique_ptr<CmdClientImpl> client;
  std::unique_ptr<EventLog> events;
  LinkLog links;

  SimCommandServer& telescope() { return sim->command(); }

  // The base that tests copy, alter and pass to Timings::set() before they connect. The
  // silent-tick limit and the reconnect limit keep their defaults here, and the tests that expect
  // nine ticks and ten automatic attempts rely on that.
  static Timings testTimings() {
    Timings t;
    t.handshakeTimeout = 5000ms;
    t.startupExchangeDelay = 10ms;
    t.livenessTick = 10000ms;  // liveness plays no part unless a test says so
    t.reconnectDelay = 20ms;
    t.closeGrace = 300ms;
    return t;
  }

  // Usable for the first connection of a test only, as both waits want a count of exactly 1. It
  // returns once "start_status" has arrived; the device request, the first report and its answer
  // may still be on their way, so tests that depend on those wait for them separately.
  void connectAndWaitForStartup() {
    client->connect(kIp, true);
    QTRY_COMPARE(links.count("connected"), 1);
    QTRY_COMPARE(telescope().countReceived(QStringLiteral("start_status\n")), 1);
  }

  // Sends a marker and waits for the telescope to have it: everything sent before it has
  // arrived too.
  void sync() {
    // Counting first lets a test call this more than once. The client ends each text with a
    // newline, which is why "sync" is sent but "sync\n" is counted.
    const int before = telescope().countReceived(QStringLiteral("sync\n"));
    client->sendStrToServer(QStringLiteral("sync"));
    QTRY_COMPARE(telescope().countReceived(QStringLiteral("sync\n")), before + 1);
  }

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  // Builds everything anew for each test, in order of need: timings and stored values, then a
  // running simulator, then the endpoints that lead to it, then the client. Nothing connects here,
  // so a test can still change timings, endpoints or the simulator's behaviour before its own
  // connect().
  void init() {
    Timings::set(testTimings());
    Preferences::resetInstance();
    // The client stores the device information it receives, so without this
    // deviceInformationIsCached() would also find telescopes stored by earlier tests.
    Preferences::instance().remove(QStringLiteral("devInfoList"));
    sim = std::make_unique<Simulator>();
    QVERIFY(sim->start());
    telescope().setStatusPeriod(60s);  // reports only when a test asks for them
    pointEndpointsAt(*sim);
    client = std::make_unique<CmdClientImpl>();
    links = LinkLog{};
    // Attached before any connect(), so position 0 in the order is the first signal of the test.
    // Several tests compare by position.
    links.attach(*client);
    events = std::make_unique<EventLog>();
  }

  void cleanup() {
    // The client goes first, while the logs, the bus and the simulator it may still reach are
    // alive. The event log goes before the bus is reset, because its subscriptions belong to that
    // bus. Endpoints and timings are shared by the whole process and would otherwise leak into the
    // next test.
    client.reset();
    events.reset();
    sim.reset();
    EventBus::resetInstance();
    Endpoints::clearOverride();
    Timings::reset();
  }

  void startupExchange() {
    // Whole seconds taken on both sides of the exchange bound the "utc" value, so the check holds
    // even when the clock moves to the next second in between.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    connectAndWaitForStartup();
    // The helper only waited for the first message; at(1) below needs the second one to exist.
    QTRY_VERIFY(telescope().received().size() >= 2);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(telescope().received().at(0), QStringLiteral("start_status\n"));
    // Fixes the order of the keys, the absence of spaces and the quotes around the digits: the
    // telescope is to get "utc" as text, not as a number.
    const auto m =
        QRegularExpression(
            QStringLiteral(
                "^\\{\"cmd\":\"get_dev_info\",\"client_type\":\"PC\",\"utc\":\"(\\d+)\"\\}\n$"))
            .match(telescope().received().at(1));
    QVERIFY2(m.hasMatch(), qPrintable(telescope().received().at(1)));
    const qint64 utc = m.captured(1).toLongLong();
    QVERIFY(utc >= before && utc <= after);
    // The telescope's answers arrive as events; its first status report is answered.
    QTRY_COMPARE(events->count("UpdateStatusInfo"), 1);
    QTRY_COMPARE(events->count("UpdateMobileInfo"), 1);
    QTRY_COMPARE(telescope().countReceived(QStringLiteral("keep_alive\n")), 1);
    QVERIFY(client->isConnected());
  }

  // Every listener hears every change of the link: one that comes later replaces none.
  void everyListenerHearsTheLink() {
    LinkLog second;
    second.attach(*client);
    connectAndWaitForStartup();
    client->disconnect();
    // Checked without a wait, so disconnect() has to emit its signal before it returns.
    QCOMPARE(links.order.value(0), QStringLiteral("connected"));
    QCOMPARE(links.order.value(1), QStringLiteral("disconnected"));
    QCOMPARE(second.order, links.order);
  }

  // Checks the order in which the telescope received the texts. Each status report should produce
  // one "keep_alive" and then one marker, so at no point in the list may markers outnumber
  // answers. A marker at the very start would give 1 <= 0 and fail.
  void keepAliveLeavesBeforeAnySubscriberRuns() {
    // A subscriber that sends a marker: if it ran before the answer was sent, the telescope
    // would see a marker before its "keep_alive".
    events->onMobileInfo = [this] { client->sendStrToServer(QStringLiteral("marker")); };
    connectAndWaitForStartup();
    // Five reports on request and the one from the start-up exchange make the six expected below.
    // The hook is set before connecting so that the start-up report counts too.
    for (int i = 0; i < 5; ++i) telescope().sendStatusNow();
    QTRY_COMPARE(telescope().countReceived(QStringLiteral("marker\n")), 6);
    int answers = 0;
    int markers = 0;
    for (const QString& text : telescope().received()) {
      if (text == QLatin1String("keep_alive\n")) ++answers;
      if (text == QLatin1String("marker\n")) QVERIFY(++markers <= answers);
    }
    // Needs no wait: each answer comes before its marker, and all six markers are in.
    QCOMPARE(answers, 6);
  }

  // Proves that something did not happen, so it first lets the good start-up report finish, which
  // sets both counts to 1, and later uses a valid frame and a marker to know that the bad report
  // has been dealt with.
  void reportWithNumberForTextIsDropped() {
    connectAndWaitForStartup();
    QTRY_COMPARE(events->count("UpdateMobileInfo"), 1);
    QTRY_COMPARE(telescope().countReceived(QStringLiteral("keep_alive\n")), 1);

    telescope().setWrongTypes(true);
    telescope().sendStatusNow();
    telescope().sendJson(object({{"cmd", "wifi_freq_get"}, {"mode", "2"}}));
    QTRY_COMPARE(events->count("UpdateWifiFreq"), 1);  // handled after the bad one
    // The event shows that the client has read past the bad report; the marker shows that any
    // answer to it would have reached the telescope by now.
    sync();
    QCOMPARE(telescope().countReceived(QStringLiteral("keep_alive\n")), 1);  // not answered
    QCOMPARE(events->count("UpdateMobileInfo"), 1);                          // no event
    QVERIFY(client->isConnected());
    QCOMPARE(telescope().clientCount(), 1);
    QCOMPARE(links.count("disconnected"), 0);
  }

  // Feeds frames straight into handleFrame(). No event loop runs between reading the count and
  // comparing it, so no tick can slip in, even with ticks 5 ms apart.
  void droppedReportLeavesTheSilentCountAlone() {
    Timings t = testTimings();
    t.livenessTick = 5ms;
    // One million ticks of 5 ms are 5000 seconds, so the count can climb freely without closing
    // the link.
    t.silentTicksToClose = 1000000;
    Timings::set(t);
    connectAndWaitForStartup();
    QTRY_VERIFY(client->missedHeartbeats() >= 2);
    const int missed = client->missedHeartbeats();
    // The battery level is the number 5 here and the text "5" two lines on. Only the text form is
    // a valid report and sets the count back to 0.
    client->handleFrame(QStringLiteral(R"({"cmd":"get_status","sta_sys_battery":5})"));
    QCOMPARE(client->missedHeartbeats(), missed);
    client->handleFrame(QStringLiteral(R"({"cmd":"get_status","sta_sys_battery":"5"})"));
    QCOMPARE(client->missedHeartbeats(), 0);
  }

  // Sends eleven frames and expects seven events. Four give none: the text that is not JSON, the
  // "wlancfg" without "op", the "poweroff" whose status is an array, and the unknown command. None
  // of them may end the link or stop the frames after them.
  void reportsBecomeEvents() {
    connectAndWaitForStartup();
    // Both start-up events must be in before the list is cleared, or a late one would land among
    // those counted below.
    QTRY_COMPARE(events->names.size(), 2);  // the start-up status and device information
    events->names.clear();
    const char* const frames[] = {
        R"({"cmd":"pc_firmware_up","status":"upgrading","progress_bar":"40"})",
        R"({"cmd":"poweroff","status":"fail"})",
        "not json",
        R"({"cmd":"wifi_freq_get","mode":"1"})",
        R"({"cmd":"wifi_freq_set","status":"ok"})",
        R"({"cmd":"wlancfg","op":"modi_pwd","status":"ok"})",
        R"({"cmd":"wlancfg","status":"ok"})",
        R"({"cmd":"wlancfg","op":"reset_pwd","status":"ok"})",
        R"({"cmd":"poweroff","status":["ok"]})",
        R"({"cmd":"something_new"})",
        " {\"cmd\":\"get_status\",\"sta_sys_battery\":\"80\"}\n",
    };
    for (const char* f : frames) telescope().sendRaw(QString::fromUtf8(f));
    // The last frame is a valid status report, with a space before and a newline after it, so its
    // event also shows that the dropped frames ahead of it have been handled.
    QTRY_COMPARE(events->names.size(), 7);
    QCOMPARE(events->names,
             (QStringList{
                 QStringLiteral("UpdatePCFirmwareUpdateInfo"), QStringLiteral("UpdatePowerOffInfo"),
                 QStringLiteral("UpdateWifiFreq"), QStringLiteral("UpdateWifiFreqSetResult"),
                 QStringLiteral("UpdateModifyPasswordResult"),
                 QStringLiteral("UpdateResetPasswordResult"), QStringLiteral("UpdateMobileInfo")}));
    QVERIFY(client->isConnected());
  }

  void deviceInformationIsCached() {
    connectAndWaitForStartup();
    QTRY_COMPARE(events->statusInfos.size(), 1);
    const QString first = QStringLiteral(
        R"([{"DEVICE_NAME":"STL_SIM01","CAMERA_NAME":"SIM CAM","MOTOR_NAME":"SIM MOTOR",)"
        R"("FIRMWARE_VER":"1.2.0","MOTOR_VER":"1.0.3","SN":"SIM000001"}])");
    // Compared as text, so the order of the keys counts as well. There is no further wait: the
    // list has to be stored by the time the event has been seen.
    QCOMPARE(Preferences::instance().getString(QStringLiteral("devInfoList")), first);

    // A new serial number makes the simulator pass for a second telescope. Its entry must be added
    // behind the first rather than replace it.
    telescope().values().sn = QStringLiteral("SIM000002");
    client->sendDevInfo();
    QTRY_COMPARE(events->statusInfos.size(), 2);
    QCOMPARE(events->statusInfos.last().sn, QStringLiteral("SIM000002"));
    // Cutting the last character removes the closing bracket, so the expected text is the old list
    // unchanged, a comma and the new entry.
    QCOMPARE(
        Preferences::instance().getString(QStringLiteral("devInfoList")),
        first.chopped(1) + QStringLiteral(R"(,{"DEVICE_NAME":"STL_SIM01","CAMERA_NAME":"SIM CAM",)"
                                          R"("MOTOR_NAME":"SIM MOTOR","FIRMWARE_VER":"1.2.0",)"
                                          R"("MOTOR_VER":"1.0.3","SN":"SIM000002"}])"));
  }

  void reconnectBudgetBeforeFirstSuccess() {
    MutePeer peer;  // closes every connection at once: each attempt fails and is counted
    peer.setHangUpAtOnce(true);
    QVERIFY(peer.listen());
    // Starts from the override made in init() and changes only the command port; the other
    // endpoints still lead to the simulator.
    EndpointOverride o = Endpoints::override_();
    o.cmdPort = peer.port();
    Endpoints::setOverride(o);
    Timings t = testTimings();
    t.reconnectDelay = 5ms;
    Timings::set(t);

    client->connect(kIp, true);
    QTRY_COMPARE_WITH_TIMEOUT(links.count("failed"), 1, 30000);
    // One more than the ten automatic attempts. The eleventh failure also brings a "reconnecting",
    // but "failed" follows it and no twelfth connection is made.
    QCOMPARE(links.count("reconnecting"), 11);
    QCOMPARE(links.order.last(), QStringLiteral("failed"));
    QCOMPARE(peer.connections(), 11);  // the initial attempt and 10 automatic ones
    QVERIFY(!client->isReconnectPending());
    QCOMPARE(links.count("connected"), 0);

    // The count is not reset by a user connect: its first failure ends the series.
    client->connect(kIp, true);
    QTRY_COMPARE(links.count("failed"), 2);
    // One further attempt, one further "reconnecting", then "failed" at once: 11 + 1 = 12. Had
    // connect() cleared the count, ten more automatic attempts would have followed.
    QCOMPARE(links.count("reconnecting"), 12);
    QCOMPARE(peer.connections(), 12);
    QVERIFY(!client->isReconnectPending());
  }

  // Once a link has been up, the limit of ten no longer applies. Waiting for fifteen
  // "reconnecting" signals goes well past the point where reconnectBudgetBeforeFirstSuccess() sees
  // "failed".
  void unlimitedReconnectsAfterASuccess() {
    Timings t = testTimings();
    t.reconnectDelay = 5ms;
    Timings::set(t);
    connectAndWaitForStartup();
    // Refusing has to come before dropping: the first retry is due after only 5 ms and could
    // otherwise get through.
    telescope().setRefuseConnections(true);
    telescope().dropConnections();
    QTRY_VERIFY_WITH_TIMEOUT(links.count("reconnecting") >= 15, 30000);
    QCOMPARE(links.order.at(1), QStringLiteral("disconnected"));
    QCOMPARE(links.count("failed"), 0);
    QVERIFY(!client->isConnected());

    telescope().setRefuseConnections(false);
    QTRY_COMPARE(links.count("connected"), 2);
    QCOMPARE(client->reconnectAttempts(), 0);
    QCOMPARE(links.count("failed"), 0);
    // The start-up exchange is repeated on every new link, not just on the first.
    QTRY_COMPARE(telescope().countReceived(QStringLiteral("start_status\n")), 2);
  }

  void reportsOftenEnoughKeepTheLinkUp() {
    Timings t = testTimings();
    t.livenessTick = 20ms;
    Timings::set(t);
    telescope().setStatusPeriod(40ms);  // two ticks apart, well inside nine
    connectAndWaitForStartup();
    // 25 answers at 40 ms each take about a second, or some 50 ticks. Nine silent ticks last 180
    // ms, so a count that reports failed to reset would have closed the link long before.
    QTRY_VERIFY_WITH_TIMEOUT(telescope().countReceived(QStringLiteral("keep_alive\n")) >= 25,
                             20000);
    QCOMPARE(links.count("disconnected"), 0);
    QVERIFY(client->isConnected());
  }

  // The boundary of the liveness rule, tick by tick: eight silent ticks keep the link, the
  // ninth closes it.
  void ninthSilentTickClosesTheLink() {
    Timings t = testTimings();
    t.livenessTick = 3600s;  // the test delivers the ticks itself
    Timings::set(t);
    connectAndWaitForStartup();
    // The first report resets the silent count, so it must be handled before the ticks are
    // delivered by hand. Arriving later, it would set the count back in the middle of the loop.
    QTRY_COMPARE(telescope().countReceived(QStringLiteral("keep_alive\n")), 1);
    telescope().setSilent(true);
    QTimer* liveness = nullptr;
    // Recognises the liveness timer by its interval of 3,600,000 ms, which no other timing in this
    // test uses. This relies on the timer being a child of the client.
    for (QTimer* timer : client->findChildren<QTimer*>())
      if (timer->isActive() && timer->interval() == 3600 * 1000) liveness = timer;
    QVERIFY(liveness);
    QCOMPARE(client->missedHeartbeats(), 0);
    for (int tick = 1; tick <= 8; ++tick) {
      // Emits the timer's signal directly in this thread, so the client has handled the tick when
      // the call returns and the count can be read at once.
      QVERIFY(QMetaObject::invokeMethod(liveness, "timeout"));
      QCOMPARE(client->missedHeartbeats(), tick);
      QVERIFY(client->isConnected());
    }
    QCOMPARE(links.count("disconnected"), 0);
    QVERIFY(QMetaObject::invokeMethod(liveness, "timeout"));
    QVERIFY(!client->isConnected());
    QCOMPARE(links.order.value(1), QStringLiteral("disconnected"));
    // The channel was closed: its end brings the usual reconnect.
    QTRY_VERIFY(telescope().connectionCount() >= 2);
  }

  // The same rule with real ticks: nine of 10 ms close a silent link after about 90 ms, and the
  // client then finds its way back without help.
  void silenceClosesTheChannelAndTheClientReconnects() {
    Timings t = testTimings();
    t.livenessTick = 10ms;
    Timings::set(t);
    connectAndWaitForStartup();
    telescope().setSilent(true);
    QTRY_VERIFY(links.count("disconnected") >= 1);
    QCOMPARE(links.order.at(1), QStringLiteral("disconnected"));
    telescope().setSilent(false);
    // Lower bounds rather than exact counts: with 60 seconds between reports and ticks of 10 ms,
    // the new link can fall silent and close again while the test is still looking.
    QTRY_VERIFY(links.count("connected") >= 2);
    const int firstReconnect =
        static_cast<int>(links.order.indexOf(QStringLiteral("reconnecting")));
    // Positions 0 and 1 are "connected" and "disconnected", so the first "reconnecting" can only
    // come after the loss has been reported.
    QVERIFY(firstReconnect > 1);
    QVERIFY(telescope().connectionCount() >= 2);
  }

  void closeIsBoundedWhenThePeerNeverAnswers() {
    MutePeer peer;
    QVERIFY(peer.listen());
    EndpointOverride o = Endpoints::override_();
    o.cmdPort = peer.port();
    Endpoints::setOverride(o);
    Timings t = testTimings();
    t.livenessTick = 10ms;
    // The second link is due after about 90 ms of silent ticks, 100 ms of grace and the 20 ms
    // reconnect delay, roughly 210 ms in all. Without a bound on the close, the client would wait
    // for the peer's reply and never reconnect.
    t.closeGrace = 100ms;
    Timings::set(t);

    client->connect(kIp, true);
    QTRY_COMPARE(links.count("connected"), 1);
    // Nine silent ticks close the channel; the peer ignores the close, the client gives up
    // waiting after the grace period, the stream ends and a reconnect follows.
    QTRY_COMPARE_WITH_TIMEOUT(links.count("connected"), 2, 10000);
    QCOMPARE(peer.handshakes(), 2);
    // "disconnected" appears twice: once when the liveness rule closes the channel and once when
    // the stream really ends. Only the second leads to the reconnect.
    QCOMPARE(links.order.mid(0, 5),
             (QStringList{QStringLiteral("connected"), QStringLiteral("disconnected"),
                          QStringLiteral("disconnected"), QStringLiteral("reconnecting"),
                          QStringLiteral("connected")}));
    QTRY_COMPARE(peer.closedByClient(), 1);
  }

  void disconnectCancelsAPendingReconnect() {
    Timings t = testTimings();
    // Long enough to find the reconnect still pending and to cancel it before it is due.
    t.reconnectDelay = 200ms;
    Timings::set(t);
    connectAndWaitForStartup();
    telescope().setRefuseConnections(true);
    telescope().dropConnections();
    QTRY_COMPARE(links.count("disconnected"), 1);
    QVERIFY(client->isReconnectPending());

    client->disconnect();
    QVERIFY(!client->isReconnectPending());
    QVERIFY(client->userDisconnected());
    // The user's disconnect is reported even though the link was already down, so listeners can
    // see two of these in a row.
    QCOMPARE(links.count("disconnected"), 2);

    // A later user connect that loses its link reconnects normally; the cancelled attempt
    // (due long before) never ran.
    telescope().setRefuseConnections(false);
    client->connect(kIp, true);
    QTRY_COMPARE(links.count("connected"), 2);
    telescope().dropConnections();
    QTRY_COMPARE(links.count("connected"), 3);
    // Only the second loss leads to a "reconnecting". The signal comes when an attempt is due, not
    // when it is planned, so the cancelled one left no trace.
    QCOMPARE(links.count("reconnecting"), 1);
  }

  // Holding the handshake keeps the client between connect() and an open link, which is where the
  // user's disconnect has to take effect.
  void userDisconnectDuringAHandshakeWins() {
    telescope().setHoldHandshakes(true);
    client->connect(kIp, true);
    client->disconnect();
    telescope().setHoldHandshakes(false);
    // The late link is opened by the telescope and closed again by the client.
    QTRY_COMPARE(telescope().connectionCount(), 1);
    // The order of the two waits matters: before the late link opens there are no clients either,
    // so this check alone would pass too early.
    QTRY_COMPARE(telescope().clientCount(), 0);
    QCOMPARE(links.count("connected"), 0);
    QVERIFY(!client->isConnected());
    QVERIFY(!client->isReconnectPending());
  }

  // With a limit of one automatic attempt, two handshakes run out of time after 50 ms each. Both
  // failures bring a "reconnecting", and the second is followed by "failed", the same pattern as
  // eleven and one under the default limit.
  void handshakeTimeLimit() {
    Timings t = testTimings();
    t.handshakeTimeout = 50ms;
    t.reconnectDelay = 10ms;
    t.maxReconnectAttempts = 1;
    Timings::set(t);
    telescope().setHoldHandshakes(true);
    client->connect(kIp, true);
    QTRY_COMPARE(links.count("failed"), 1);
    QCOMPARE(links.order, (QStringList{QStringLiteral("reconnecting"),
                                       QStringLiteral("reconnecting"), QStringLiteral("failed")}));
  }

  void sendsWhileDownAreDroppedNotQueued() {
    client->sendStrToServer(QStringLiteral("early"));
    connectAndWaitForStartup();
    telescope().setRefuseConnections(true);
    telescope().dropConnections();
    QTRY_COMPARE(links.count("disconnected"), 1);
    // The telescope still refuses connections here, so both sends surely happen without a link.
    client->sendStrToServer(QStringLiteral("while down"));
    client->sendDevWifiFreqGet();
    telescope().setRefuseConnections(false);
    QTRY_COMPARE(links.count("connected"), 2);
    // A queue would be sent ahead of this marker on the new link, so once the marker is in, counts
    // of 0 are final.
    sync();
    QCOMPARE(telescope().countReceived(QStringLiteral("early\n")), 0);
    QCOMPARE(telescope().countReceived(QStringLiteral("while down\n")), 0);
    QCOMPARE(telescope().countReceived(QStringLiteral("{\"cmd\":\"wifi_freq_get\"}\n")), 0);
  }

  void outgoingBytes_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    const auto rows = outgoing();
    // The column holds the row's index instead of its function, which spares a metatype for the
    // function. outgoing() builds the same table in the same order on each call, so the index
    // finds the same row again.
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
      QTest::newRow(rows[i].name) << i << QString::fromUtf8(rows[i].expected);
  }
  void outgoingBytes() {
    QFETCH(int, row);
    QFETCH(QString, expected);
    connectAndWaitForStartup();
    outgoing()[row].send(*client);
    sync();
    const QStringList& got = telescope().received();
    const auto marker = got.lastIndexOf(QStringLiteral("sync\n"));
    // Guards the at() below: a missing marker would give index -1, and a marker in first place
    // would leave nothing before it.
    QVERIFY(marker >= 1);
    QCOMPARE(got.at(marker - 1), expected);
  }

 private:
  // One row of the byte table. The function takes the CmdClient interface, not the implementation,
  // and the expected text includes the newline that the client adds.
  struct Outgoing {
    const char* name;
    std::function<void(CmdClient&)> send;
    const char* expected;
  };
  static std::vector<Outgoing> outgoing() {
    auto json = [](const Json& j) {
      // Captures the JSON by value, because the object made by toJson() is gone long before the
      // row is sent.
      return [j](CmdClient& c) { c.sendStrToServer(message_json::compact(j)); };
    };
    // Expected texts are written out in full rather than built from the models, so a change in key
    // order, spacing or a default value shows up. The power-off rows set only "opt", for instance,
    // so "cmd" has to come from the model itself.
    return {
        {"status request", [](CmdClient& c) { c.sendStrToServer(QStringLiteral("get_status")); },
         "get_status\n"},
        {"band request", [](CmdClient& c) { c.sendDevWifiFreqGet(); },
         "{\"cmd\":\"wifi_freq_get\"}\n"},
        {"band change to 5 GHz",
         json(WifiFreqInfo{.cmd = QStringLiteral("wifi_freq_set"), .mode = QStringLiteral("2")}
                  .toJson()),
         "{\"cmd\":\"wifi_freq_set\",\"mode\":\"2\"}\n"},
        {"power off", json(PowerOffCmd{.opt = QStringLiteral("1")}.toJson()),
         "{\"cmd\":\"poweroff\",\"opt\":\"1\"}\n"},
        {"power off confirmed", json(PowerOffCmd{.opt = QStringLiteral("2")}.toJson()),
         "{\"cmd\":\"poweroff\",\"opt\":\"2\"}\n"},
        {"password change", json(ModifyPasswordCmd{.passwd = QStringLiteral("n3w pass")}.toJson()),
         "{\"cmd\":\"wlancfg\",\"op\":\"modi_pwd\",\"passwd\":\"n3w pass\"}\n"},
        {"password reset", json(ResetPasswordCmd{}.toJson()),
         "{\"cmd\":\"wlancfg\",\"op\":\"reset_pwd\"}\n"},
        {"firmware upgrade",
         json(PCFirmwareUpdateCmd{.dev = QStringLiteral("1"),
                                  .nver = QStringLiteral("1.3.0"),
                                  .bin = QStringLiteral("cam.bin"),
                                  .md5 = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"),
                                  .url = QStringLiteral("http://127.0.0.1:8080/SIM_CAM/cam.bin")}
                  .toJson()),
         "{\"cmd\":\"pc_firmware_up\",\"dev\":\"1\",\"nver\":\"1.3.0\",\"bin\":\"cam.bin\","
         "\"md5\":\"d41d8cd98f00b204e9800998ecf8427e\","
         "\"url\":\"http://127.0.0.1:8080/SIM_CAM/cam.bin\"}\n"},
    };
  }
};

TELVANE_GUILESS_TEST_MAIN(CmdClientTest)
#include "cmd_client_test.moc"
