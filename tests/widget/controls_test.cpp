// The small controls: tap/double-tap detector, text field, back button, right-click test.
#include "support/test_main.h"
#include "widget/media_item_view.h"
#include "widget/pointer_down_event_x.h"
#include "widget/simple_gesture_detector.h"
#include "widget/unified_back_button.h"
#include "widget/unified_text_field.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include <memory>

namespace {
struct Taps {
  int taps = 0;
  int doubleTaps = 0;
};

std::unique_ptr<SimpleGestureDetector> makeDetector(Taps& t) {
  auto d = std::make_unique<SimpleGestureDetector>(
      new QLabel(QStringLiteral("tile")), [&t] { ++t.taps; }, [&t] { ++t.doubleTaps; });
  d->resize(150, 150);
  d->show();
  return d;
}
}  // namespace

class ControlsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    // A short double-click interval keeps the waits short; the rules do not depend on it.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(150);
  }

  // One click is a tap, reported only once the interval has passed with no second click.
  void singleClickIsTapAfterInterval() {
    Taps t;
    auto d = makeDetector(t);
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QTest::mouseClick(d->windowHandle(), Qt::LeftButton, {}, QPoint(40, 40));
    QCOMPARE(t.taps, 0);
    QVERIFY(d->isTapPending());
    QTRY_COMPARE(t.taps, 1);
    QCOMPARE(t.doubleTaps, 0);
  }

  void doubleClick_data() {
    QTest::addColumn<bool>("throughWindow");
    QTest::newRow("window system events") << true;
    QTest::newRow("widget events") << false;
  }

  // A double click reports the double tap alone, never a tap before or after it.
  void doubleClick() {
    QFETCH(bool, throughWindow);
    Taps t;
    auto d = makeDetector(t);
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    if (throughWindow) {
      QTest::mouseDClick(d->windowHandle(), Qt::LeftButton, {}, QPoint(40, 40));
    } else {
      QTest::mouseClick(d.get(), Qt::LeftButton, {}, QPoint(40, 40));
      QTest::mouseDClick(d.get(), Qt::LeftButton, {}, QPoint(40, 40));
      QTest::mouseRelease(d.get(), Qt::LeftButton, {}, QPoint(40, 40));
    }
    QCOMPARE(t.doubleTaps, 1);
    QVERIFY(!d->isTapPending());
    // Wait out the interval: no late tap arrives. Then a fresh click is a tap again.
    QTest::mouseClick(d.get(), Qt::LeftButton, {}, QPoint(40, 40));
    QTRY_COMPARE(t.taps, 1);
    QCOMPARE(t.doubleTaps, 1);
  }

  // Right clicks are not taps; two clicks far apart are two taps.
  void otherClicks() {
    Taps t;
    auto d = makeDetector(t);
    QTest::mouseClick(d.get(), Qt::RightButton, {}, QPoint(40, 40));
    QVERIFY(!d->isTapPending());
    QTest::mouseClick(d.get(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(d.get(), Qt::LeftButton, {}, QPoint(145, 145));
    QTRY_COMPARE(t.taps, 2);
    QCOMPARE(t.doubleTaps, 0);
  }

  // The clear button comes with the first character and goes when the field is emptied.
  void textFieldClearButton() {
    UnifiedTextField field;
    field.resize(300, 40);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    QCOMPARE(field.window()->focusWidget(), &field);  // takes the focus when shown
    QVERIFY(!field.hasText());
    QWidget* clear = field.clearButton();
    QVERIFY(clear);
    QVERIFY(!clear->isVisible());
    QTest::keyClick(&field, Qt::Key_A);
    QVERIFY(field.hasText());
    QVERIFY(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(field.text(), QString());
    QVERIFY(!field.hasText());
    QVERIFY(!clear->isVisible());
    // Emptying by hand hides it too.
    QTest::keyClicks(&field, QStringLiteral("ab"));
    QTest::keyClick(&field, Qt::Key_Backspace);
    QVERIFY(clear->isVisible());
    QTest::keyClick(&field, Qt::Key_Backspace);
    QVERIFY(!clear->isVisible());
  }

  void textFieldPassword() {
    UnifiedTextField plain;
    UnifiedTextField password(true);
    QTest::keyClicks(&plain, QStringLiteral("x y"));
    QTest::keyClicks(&password, QStringLiteral("x y"));
    QCOMPARE(plain.displayText(), QStringLiteral("x y"));
    QCOMPARE(password.text(), QStringLiteral("x y"));
    QCOMPARE(password.displayText().size(), 3);
    QVERIFY(!password.displayText().contains(QLatin1Char('x')));
  }

  void backButton() {
    int taps = 0;
    UnifiedBackButton button(
        QMargins(4, 2, 4, 2), [&] { ++taps; }, QMargins(8, 0, 10, 0), QStringLiteral("Back"));
    button.resize(button.sizeHint());
    button.show();
    QCOMPARE(button.sizeHint().height(), 25 + 4);
    QTest::mousePress(&button, Qt::LeftButton);
    QVERIFY(button.isPressed());
    QTest::mouseRelease(&button, Qt::LeftButton);
    QVERIFY(!button.isPressed());
    QCOMPARE(taps, 1);
  }

  void rightMouseClick_data() {
    QTest::addColumn<bool>("touch");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::MouseButtons>("buttons");
    QTest::addColumn<bool>("expected");
    QTest::newRow("mouse right") << false << Qt::RightButton << Qt::MouseButtons(Qt::RightButton)
                                 << true;
    QTest::newRow("mouse left") << false << Qt::LeftButton << Qt::MouseButtons(Qt::LeftButton)
                                << false;
    QTest::newRow("right while left held")
        << false << Qt::RightButton << (Qt::LeftButton | Qt::RightButton) << false;
    QTest::newRow("touch right") << true << Qt::RightButton << Qt::MouseButtons(Qt::RightButton)
                                 << false;
  }

  void rightMouseClick() {
    QFETCH(bool, touch);
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::MouseButtons, buttons);
    QFETCH(bool, expected);
    static const QPointingDevice touchScreen(
        QStringLiteral("test touch"), 1001, QInputDevice::DeviceType::TouchScreen,
        QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 1, 0);
    const QPointingDevice* device = touch ? &touchScreen : QPointingDevice::primaryPointingDevice();
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), button, buttons,
                  Qt::NoModifier, device);
    QCOMPARE(isRightMouseClick(e), expected);
  }
  // The rows in view, at the top and scrolled to the end, with the last line of a grid full or
  // holding fewer tiles: every tile drawn counts, none below the view does.
  void visibleRows_data() {
    QTest::addColumn<MediaItemView::Mode>("mode");
    QTest::addColumn<int>("count");
    QTest::newRow("grid, last line full") << MediaItemView::Mode::grid << 60;
    QTest::newRow("grid, one tile on the last line") << MediaItemView::Mode::grid << 61;
    QTest::newRow("grid, last line short of one") << MediaItemView::Mode::grid << 59;
    QTest::newRow("list") << MediaItemView::Mode::list << 61;
  }
  void visibleRows() {
    QFETCH(MediaItemView::Mode, mode);
    QFETCH(int, count);
    MediaItemView view(mode, QStringLiteral("image"));
    QList<MediaRow> rows;
    for (int i = 0; i < count; ++i) rows << MediaRow{.name = QString::number(i)};
    view.items()->setRows(rows);
    // Six tiles a line and two lines and a half in view (a list: some ten rows).
    const QSize cell = mode == MediaItemView::Mode::grid ? view.gridSize() : QSize(60, 50);
    view.resize(cell.width() * 6 + view.verticalScrollBar()->sizeHint().width() + 4,
                cell.height() * 5 / 2);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto inView = [&](int row) {
      return view.viewport()->rect().intersects(view.itemRect(row));
    };
    QTRY_VERIFY(inView(0));
    MediaItemView::RowSpan span = view.visibleRows();
    QCOMPARE(span.first, 0);
    QVERIFY(inView(span.last));
    QVERIFY(!inView(span.last + 1));
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QTRY_VERIFY(inView(count - 1));
    span = view.visibleRows();
    QCOMPARE(span.last, count - 1);
    QVERIFY(span.first > 0);
    QVERIFY(inView(span.first));
    QVERIFY(!inView(span.first - 1));
  }
};

TELVANE_TEST_MAIN(ControlsTest)
#include "controls_test.moc"
