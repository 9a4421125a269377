/*
 * Feeds sequences of raw key events to a fresh KeyboardStateManager and checks the Ctrl and Shift
 * flags that remain. Each event carries both a key and the modifier state reported with it, and
 * the rows cover the cases where the two disagree. Only the state after the last event is
 * compared.
 */
#include "util/keyboard_state_manager.h"
#include "support/test_main.h"

#include <QTest>

using Kind = RawKeyEvent::Kind;
// Lets a whole event list be stored as one column of the test table.
Q_DECLARE_METATYPE(QList<RawKeyEvent>)

namespace {
RawKeyEvent down(int key, Qt::KeyboardModifiers m = {}) {
  return {Kind::down, key, m};
}
RawKeyEvent up(int key, Qt::KeyboardModifiers m = {}) {
  return {Kind::up, key, m};
}
}  // namespace

class KeyboardStateManagerTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void sequences_data() {
    QTest::addColumn<QList<RawKeyEvent>>("events");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<bool>("shift");
    const auto C = Qt::ControlModifier, S = Qt::ShiftModifier, M = Qt::MetaModifier;
    QTest::newRow("ctrl down") << QList{down(Qt::Key_Control, C)} << true << false;
    QTest::newRow("ctrl down, A down")
        << QList{down(Qt::Key_Control, C), down(Qt::Key_A, C)} << true << false;
    QTest::newRow("ctrl down, A down, ctrl up")
        << QList{down(Qt::Key_Control, C), down(Qt::Key_A, C), up(Qt::Key_Control)} << false
        << false;
    // The event for Shift itself arrives without the Shift modifier; the key must win over the
    // state.
    QTest::newRow("shift down while the modifier state lags")
        << QList{down(Qt::Key_Shift)} << false << true;
    // The reverse case: the release still reports Ctrl as held, and again the key decides.
    QTest::newRow("ctrl key up though the state still says held")
        << QList{down(Qt::Key_Control, C), up(Qt::Key_Control, C)} << false << false;
    QTest::newRow("ctrl and shift together")
        << QList{down(Qt::Key_Control, C), down(Qt::Key_Shift, C | S)} << true << true;
    // Meta isn't Ctrl or Shift, so here the modifier state decides, and a held Meta counts as
    // Ctrl.
    QTest::newRow("meta sets ctrl through the state")
        << QList{down(Qt::Key_Meta, M)} << true << false;
    QTest::newRow("meta up clears through the state")
        << QList{down(Qt::Key_Meta, M), up(Qt::Key_Meta)} << false << false;
    // Neither Ctrl nor Shift was seen going up. The empty state on an unrelated key still clears
    // both, so a missed release doesn't leave a flag stuck.
    QTest::newRow("a key up without modifiers clears both")
        << QList{down(Qt::Key_Control, C), down(Qt::Key_Shift, C | S), up(Qt::Key_A)} << false
        << false;
    // The second event names Shift with an empty state, which would clear the flag if its kind
    // were not checked first.
    QTest::newRow("other events change nothing")
        << QList{down(Qt::Key_Shift, S), RawKeyEvent{Kind::other, Qt::Key_Shift, {}}} << false
        << true;
  }
  void sequences() {
    QFETCH(QList<RawKeyEvent>, events);
    QFETCH(bool, ctrl);
    QFETCH(bool, shift);
    KeyboardStateManager m;
    for (const auto& e : events) m.updateKeyState(e);
    QCOMPARE(m.isCtrlDown, ctrl);
    QCOMPARE(m.isShiftDown, shift);
  }
};

TELVANE_GUILESS_TEST_MAIN(KeyboardStateManagerTest)
#include "keyboard_state_manager_test.moc"
