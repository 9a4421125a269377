// The helpers for work that outlives the call that started it: detached tasks, callbacks left in
// a service's slots, and calling such a slot.
#include "support/test_main.h"
#include "util/detached_task.h"
#include "util/owned_callbacks.h"

#include <qcoro/qcorosignal.h>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {
// Something a coroutine waits for.
class Gate : public QObject {
  Q_OBJECT
 public:
  bool passed = false;  // the waiting coroutine went on (the signal resumes it from the loop)
  void open() { Q_EMIT opened(); }
 Q_SIGNALS:
  void opened();
};

class Owner : public QObject {
  Q_OBJECT
 public:
  int calls = 0;
  QString last;
};

QCoro::Task<int> throwAfter(Gate* gate, bool fail) {
  auto opening = qCoro(gate, &Gate::opened);
  co_await opening;
  gate->passed = true;
  if (fail) throw std::runtime_error("disk full");
  co_return 1;
}

QCoro::Task<> failAtOnce() {
  throw std::runtime_error("at once");
  co_return;
}
}  // namespace

class AsyncHelpersTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void detachedTaskEndingWell() {
    Gate gate;
    Owner owner;
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    startDetached(&owner, "save", throwAfter(&gate, false));
    gate.open();
    QTRY_VERIFY(gate.passed);
  }

  void detachedTaskErrors_data() {
    QTest::addColumn<bool>("ownerEnds");
    QTest::addColumn<QString>("logged");
    QTest::newRow("owner alive") << false << QStringLiteral("^Owner::save failed: disk full$");
    QTest::newRow("owner ended") << true
                                 << QStringLiteral(
                                        "^Owner::save failed after its owner ended: disk full$");
  }
  // What escapes after a suspension is logged with the task's and its owner's names, also when
  // the owner has ended meanwhile.
  void detachedTaskErrors() {
    QFETCH(bool, ownerEnds);
    QFETCH(QString, logged);
    Gate gate;
    auto owner = std::make_unique<Owner>();
    startDetached(owner.get(), "save", throwAfter(&gate, true));
    if (ownerEnds) owner.reset();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
    gate.open();
    QTRY_VERIFY(gate.passed);
  }

  // An error thrown before the first suspension is logged too.
  void detachedTaskFailingAtOnce() {
    Owner owner;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Owner::open failed: at once$")));
    startDetached(&owner, "open", failAtOnce());
  }

  // Of the callbacks of one attempt only the first call counts, whichever slot it comes from;
  // a call after the owner ended does nothing (and still ends the attempt).
  void onceCallbacksAnswerOneAttempt() {
    auto owner = std::make_unique<Owner>();
    const OwnedCallbacks attempt(owner.get());
    std::function<void()> onConnected = attempt.once([](Owner& o) {
      o.last = QStringLiteral("connected");
      ++o.calls;
    });
    std::function<void()> onFailed = attempt.once([](Owner& o) {
      o.last = QStringLiteral("failed");
      ++o.calls;
    });
    onConnected();
    onFailed();
    onConnected();  // an automatic reconnect
    QCOMPARE(owner->calls, 1);
    QCOMPARE(owner->last, QStringLiteral("connected"));

    const OwnedCallbacks second(owner.get());
    std::function<void()> late = second.once([](Owner& o) { ++o.calls; });
    owner.reset();
    late();  // must not touch the ended owner
  }

  // always(): every call while the owner lives, with the slot's arguments.
  void alwaysCallbacksFollowTheOwner() {
    auto owner = std::make_unique<Owner>();
    std::function<void(const QString&)> onFound =
        OwnedCallbacks(owner.get()).always([](Owner& o, const QString& name) {
          ++o.calls;
          o.last = name;
        });
    onFound(QStringLiteral("STL_A"));
    onFound(QStringLiteral("STL_B"));
    QCOMPARE(owner->calls, 2);
    QCOMPARE(owner->last, QStringLiteral("STL_B"));
    owner.reset();
    onFound(QStringLiteral("STL_C"));
  }

  // A callback may replace its own slot while it runs (the sanitizer build sees a use after
  // free otherwise); an empty slot does nothing.
  void slotReplacedByItsOwnCallback() {
    std::function<void(int)> slot;
    invokeSlot(slot, 1);
    auto seen = std::make_shared<QList<int>>();
    slot = [&slot, seen](int v) {
      slot = [seen](int w) { seen->append(-w); };
      seen->append(v);  // reads this callback's own capture after the slot was replaced
    };
    invokeSlot(slot, 1);
    invokeSlot(slot, 2);
    QCOMPARE(*seen, (QList<int>{1, -2}));
  }
};

TELVANE_GUILESS_TEST_MAIN(AsyncHelpersTest)
#include "async_helpers_test.moc"
