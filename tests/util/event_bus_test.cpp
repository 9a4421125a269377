// The event bus: never inline, firing order, only subscriptions that existed at firing time,
// cancellation by handle or by the context going away.
#include "util/event_bus.h"
#include "event/all_data_deleted.h"
#include "event/update_mobile_info.h"
#include "event/update_status_info.h"
#include "support/test_main.h"

#include <QTest>

#include <memory>

namespace {
// Only the battery text is set; the tests use it as a label that tells one fired event from
// another.
MobileInfo battery(int level) {
  return MobileInfo{.staSysBattery = QString::number(level)};
}
}  // namespace

// The slots share one global bus, so each works on a fresh one. Subscribers append to a local
// list, which is compared after the event loop has run; the list's order is the delivery order.
// Handles are kept in named locals because a subscription ends with its handle.
class EventBusTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Runs after every slot, failed ones included, so no subscription or pending event reaches the
  // next test.
  void cleanup() { EventBus::resetInstance(); }

  void deliveredLaterInFiringOrderToTheRightType() {
    QObject context;
    QStringList seen;
    auto a = eventBus().subscribe<UpdateMobileInfo>(&context, [&](const UpdateMobileInfo& e) {
      seen << QStringLiteral("mobile ") + e.mobileInfo.staSysBattery;
    });
    auto b = eventBus().subscribe<UpdateStatusInfo>(&context, [&](const UpdateStatusInfo& e) {
      seen << QStringLiteral("status ") + e.statusInfo.sn;
    });
    auto c = eventBus().subscribe<AllDataDeleted>(
        &context, [&](const AllDataDeleted&) { seen << QStringLiteral("deleted"); });

    // The three event types are interleaved on purpose: delivery grouped by type would put "mobile
    // 2" right after "mobile 1" and fail the comparison below.
    eventBus().fire(UpdateMobileInfo{battery(1)});
    eventBus().fire(UpdateStatusInfo{StatusInfo{.sn = QStringLiteral("A")}});
    eventBus().fire(AllDataDeleted{});
    eventBus().fire(UpdateMobileInfo{battery(2)});
    // No event loop has run since the first fire(), so anything in the list now could only come
    // from an inline call.
    QVERIFY2(seen.isEmpty(), "firing must never run a subscriber inside the call");

    QTRY_COMPARE(seen.size(), 4);
    QCOMPARE(seen, (QStringList{QStringLiteral("mobile 1"), QStringLiteral("status A"),
                                QStringLiteral("deleted"), QStringLiteral("mobile 2")}));
  }

  void onlySubscriptionsExistingAtFiringTime() {
    QObject context;
    QStringList seen;
    eventBus().fire(UpdateMobileInfo{battery(1)});  // nobody listens: dropped, never replayed
    auto early = eventBus().subscribe<UpdateMobileInfo>(&context, [&](const UpdateMobileInfo& e) {
      seen << QStringLiteral("early ") + e.mobileInfo.staSysBattery;
    });
    eventBus().fire(UpdateMobileInfo{battery(2)});
    auto late = eventBus().subscribe<UpdateMobileInfo>(&context, [&](const UpdateMobileInfo& e) {
      seen << QStringLiteral("late ") + e.mobileInfo.staSysBattery;
    });
    eventBus().fire(UpdateMobileInfo{battery(3)});
    // Event 2 was fired before the late subscription but is still undelivered when that one is
    // added. Three entries instead of four show that the receivers are settled when firing, not
    // when delivering.
    QTRY_COMPARE(seen.size(), 3);
    QCOMPARE(seen, (QStringList{QStringLiteral("early 2"), QStringLiteral("early 3"),
                                QStringLiteral("late 3")}));
  }

  void cancelledSubscriptionsReceiveNothing() {
    QStringList seen;
    auto keeper = std::make_unique<QObject>();
    auto dying = std::make_unique<QObject>();
    auto kept = eventBus().subscribe<UpdateMobileInfo>(
        keeper.get(), [&](const UpdateMobileInfo&) { seen << QStringLiteral("kept"); });
    auto cancelled = eventBus().subscribe<UpdateMobileInfo>(
        keeper.get(), [&](const UpdateMobileInfo&) { seen << QStringLiteral("cancelled"); });
    auto byContext = eventBus().subscribe<UpdateMobileInfo>(
        dying.get(), [&](const UpdateMobileInfo&) { seen << QStringLiteral("context gone"); });
    {
      auto scoped = eventBus().subscribe<UpdateMobileInfo>(
          keeper.get(), [&](const UpdateMobileInfo&) { seen << QStringLiteral("scoped"); });
      // All four count while the block is open; the scoped one leaves with its handle at the
      // closing brace.
      QCOMPARE(eventBus().subscriberCount<UpdateMobileInfo>(), 4);
    }
    // Fired while all were subscribed, cancelled before delivery.
    eventBus().fire(UpdateMobileInfo{battery(1)});
    cancelled.cancel();
    // Destroying the context ends the subscription although its handle byContext is still in
    // scope.
    dying.reset();
    QVERIFY(!cancelled.isActive());
    // Of the four, one ended with its scope, one by cancel() and one with its context, which
    // leaves "kept". The count drops at once, without waiting for the event loop.
    QCOMPARE(eventBus().subscriberCount<UpdateMobileInfo>(), 1);
    QTRY_COMPARE(seen.size(), 1);
    // The wait above ends at the first entry, so a wrong delivery might come just after it. The
    // second round gives it time to show up as an extra entry in the final list.
    eventBus().fire(UpdateMobileInfo{battery(2)});
    QTRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen, (QStringList{QStringLiteral("kept"), QStringLiteral("kept")}));
  }

  void aSubscriberMayCancelAnotherDuringDelivery() {
    QObject context;
    QStringList seen;
    // Declared before the first subscription because that one's callback captures it by reference;
    // it gets its real value below, before anything is fired.
    EventSubscription second;
    auto first = eventBus().subscribe<AllDataDeleted>(&context, [&](const AllDataDeleted&) {
      seen << QStringLiteral("first");
      second.cancel();
    });
    second = eventBus().subscribe<AllDataDeleted>(
        &context, [&](const AllDataDeleted&) { seen << QStringLiteral("second"); });
    eventBus().fire(AllDataDeleted{});
    // Both subscribers were registered when the event was fired. The first runs first and cancels
    // the second in the middle of the delivery, so only one entry may appear.
    QTRY_COMPARE(seen.size(), 1);
    eventBus().fire(AllDataDeleted{});
    QTRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen, (QStringList{QStringLiteral("first"), QStringLiteral("first")}));
  }

  void eventsFiredByASubscriberComeAfterTheCurrentOnes() {
    QObject context;
    QStringList seen;
    auto s = eventBus().subscribe<UpdateMobileInfo>(&context, [&](const UpdateMobileInfo& e) {
      seen << e.mobileInfo.staSysBattery;
      // Fires only for "1", so the event "3" doesn't fire another. By then "2" is already queued,
      // which is why the order is 1, 2, 3 and not 1, 3, 2.
      if (e.mobileInfo.staSysBattery == QLatin1String("1"))
        eventBus().fire(UpdateMobileInfo{battery(3)});
    });
    eventBus().fire(UpdateMobileInfo{battery(1)});
    eventBus().fire(UpdateMobileInfo{battery(2)});
    QTRY_COMPARE(seen.size(), 3);
    QCOMPARE(seen, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
  }

  void subscriptionsOutliveAResetBus() {
    QObject context;
    int count = 0;
    auto s =
        eventBus().subscribe<AllDataDeleted>(&context, [&](const AllDataDeleted&) { ++count; });
    eventBus().fire(AllDataDeleted{});
    // The event fired above is still undelivered here, and the old subscription's handle is still
    // held.
    EventBus::resetInstance();  // pending events go with the old bus
    s.cancel();                 // and a handle from it is still safe to use
    // Adds 10 where the old subscriber adds 1, so the sum tells who ran: 10 is the new one alone,
    // 11 would mean the old event was delivered as well.
    auto fresh =
        eventBus().subscribe<AllDataDeleted>(&context, [&](const AllDataDeleted&) { count += 10; });
    eventBus().fire(AllDataDeleted{});
    QTRY_COMPARE(count, 10);
  }
};

TELVANE_GUILESS_TEST_MAIN(EventBusTest)
#include "event_bus_test.moc"
