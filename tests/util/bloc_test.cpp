#include "util/bloc.h"
#include "support/test_main.h"

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <stdexcept>

namespace {

struct CounterState {
  int a = 0;
  int b = 0;
  QList<QString> log;
  bool operator==(const CounterState&) const = default;
};

struct SetA {
  int value;
};
struct SetB {
  int value;
};
struct SlowSetA {
  int value;
};  // waits, then sets a
struct AddSelf {
  int times;
};  // adds events from inside the handler
struct Fail {
  int queueFirst;  // the value of a SetB added from inside the handler before it throws, or 0
};
using CounterEvent = std::variant<SetA, SetB, SlowSetA, AddSelf, Fail>;

class CounterBloc : public Bloc<CounterState, CounterEvent> {
 public:
  CounterBloc() : Bloc(QStringLiteral("CounterBloc")) {}

 protected:
  void onEvent(const CounterEvent& e) override {
    if (auto* a = std::get_if<SetA>(&e)) {
      update([&](CounterState& s) {
        s.a = a->value;
        s.log << QStringLiteral("a");
      });
    } else if (auto* b = std::get_if<SetB>(&e)) {
      update([&](CounterState& s) { s.b = b->value; });
    } else if (auto* slow = std::get_if<SlowSetA>(&e)) {
      slowSet(slow->value);
    } else if (auto* self = std::get_if<AddSelf>(&e)) {
      update([&](CounterState& s) { s.log << QStringLiteral("self%1").arg(self->times); });
      if (self->times > 0) add(AddSelf{self->times - 1});
      update([&](CounterState& s) { s.log << QStringLiteral("end%1").arg(self->times); });
    } else if (auto* fail = std::get_if<Fail>(&e)) {
      if (fail->queueFirst) add(SetB{fail->queueFirst});
      throw std::runtime_error("handler failed");
    }
  }

 private:
  QCoro::Task<> slowSet(int value) {
    QPointer<CounterBloc> guard(this);
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    if (!guard) co_return;
    update([&](CounterState& s) { s.a = value; });
  }
};

class RecordingObserver : public BlocObserver {
 public:
  QStringList seen;
  void onCreate(const BlocBase& b) override { seen << QStringLiteral("create ") + b.name(); }
  void onEvent(const BlocBase&, std::size_t i) override {
    seen << QStringLiteral("event %1").arg(i);
  }
  void onTransition(const BlocBase&) override { seen << QStringLiteral("transition"); }
  void onClose(const BlocBase& b) override { seen << QStringLiteral("close ") + b.name(); }
};

}  // namespace

class BlocTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void equalStateIsNotEmitted() {
    CounterBloc bloc;
    QSignalSpy spy(&bloc, &BlocBase::stateChanged);
    bloc.add(SetB{1});
    bloc.add(SetB{1});
    bloc.add(SetB{2});
    QCOMPARE(spy.count(), 2);
    QCOMPARE(bloc.state().b, 2);
  }

  void eventsAddedInsideAHandlerRunAfterIt() {
    CounterBloc bloc;
    bloc.add(AddSelf{1});
    QCOMPARE(bloc.state().log, (QList<QString>{QStringLiteral("self1"), QStringLiteral("end1"),
                                               QStringLiteral("self0"), QStringLiteral("end0")}));
  }

  void waitingHandlerDoesNotHoldBackLaterEventsAndKeepsTheirChanges() {
    CounterBloc bloc;
    bloc.add(SlowSetA{7});
    bloc.add(SetB{5});  // handled while SlowSetA waits
    QCOMPARE(bloc.state().b, 5);
    QCOMPARE(bloc.state().a, 0);
    QTRY_COMPARE(bloc.state().a, 7);
    QCOMPARE(bloc.state().b, 5);  // the late update started from the state current then
  }

  // A handler that throws: the caller of add() gets the error, an event queued behind it is
  // still handled, and the machine goes on handling later events.
  void throwingHandlerDoesNotStopLaterEvents_data() {
    QTest::addColumn<int>("queuedInside");
    QTest::newRow("nothing queued") << 0;
    QTest::newRow("an event queued before the throw") << 4;
  }
  void throwingHandlerDoesNotStopLaterEvents() {
    QFETCH(int, queuedInside);
    CounterBloc bloc;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, bloc.add(Fail{queuedInside}));
    QCOMPARE(bloc.state().b, queuedInside);
    bloc.add(SetA{3});
    QCOMPARE(bloc.state().a, 3);
    bloc.add(AddSelf{0});
    QCOMPARE(bloc.state().log, (QList<QString>{QStringLiteral("a"), QStringLiteral("self0"),
                                               QStringLiteral("end0")}));
  }

  void observerSeesLifecycle() {
    RecordingObserver observer;
    BlocObserver::install(&observer);
    {
      CounterBloc bloc;
      bloc.add(SetB{1});
      bloc.add(SetB{1});
    }
    BlocObserver::install(nullptr);
    QCOMPARE(observer.seen,
             (QStringList{QStringLiteral("create CounterBloc"), QStringLiteral("event 1"),
                          QStringLiteral("transition"), QStringLiteral("event 1"),
                          QStringLiteral("close CounterBloc")}));
  }

  void blocDestroyedWhileHandlerWaitsIsSafe() {
    auto* bloc = new CounterBloc;
    bloc->add(SlowSetA{3});
    delete bloc;
    // A timer of the same length started later fires after the handler's; by then the handler
    // has resumed and found its guard gone (the sanitizer build reports any use after free).
    bool later = false;
    QTimer::singleShot(std::chrono::milliseconds(20), this, [&later] { later = true; });
    QTRY_VERIFY(later);
  }
};

TELVANE_GUILESS_TEST_MAIN(BlocTest)
#include "bloc_test.moc"
