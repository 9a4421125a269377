// The main window as the user first sees it.
#include "shell/main_window.h"
#include "shell/window_fit.h"
#include "support/test_env.h"
#include "support/test_main.h"

#include <QScreen>
#include <QTest>

class MainWindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }
  // A 1920 x 1080 screen unless a test says otherwise (the offscreen screen is 800 x 600).
  void init() {
    MainWindow::setScreenAreaForTesting(
        [] { return std::optional<QRect>(QRect(0, 0, 1920, 1080)); });
  }
  void cleanup() { MainWindow::setScreenAreaForTesting({}); }

  // The placement on screens large and small: the minimum and the first size shrink to the room
  // the screen leaves (less the frame), the frame is centred and never above or left of it.
  void placement_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("topLeft");
    const QMargins none;
    const QMargins titled(1, 30, 1, 1);
    QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1080) << none << QSize(1036, 687)
                               << QSize(1243, 824) << QPoint(338, 128);
    QTest::newRow("1920x1080 with a frame") << QRect(0, 0, 1920, 1080) << titled << QSize(1036, 687)
                                            << QSize(1243, 824) << QPoint(337, 112);
    // 2000 x 1200 at 2x: 1000 x 600 logical pixels, a 30 px panel at the top.
    QTest::newRow("2000x1200 at 2x, panel")
        << QRect(0, 30, 1000, 570) << titled << QSize(998, 539) << QSize(998, 539) << QPoint(0, 30);
    QTest::newRow("2000x1200 at 2x, no frame")
        << QRect(0, 0, 1000, 600) << none << QSize(1000, 600) << QSize(1000, 600) << QPoint(0, 0);
    QTest::newRow("second screen to the right")
        << QRect(1920, 0, 1280, 1024) << none << QSize(1036, 687) << QSize(1243, 824)
        << QPoint(1938, 100);
    QTest::newRow("just wider than the first size")
        << QRect(0, 0, 1100, 900) << none << QSize(1036, 687) << QSize(1100, 824) << QPoint(0, 38);
  }
  void placement() {
    QFETCH(QRect, available);
    QFETCH(QMargins, frame);
    QFETCH(QSize, minimum);
    QFETCH(QSize, size);
    QFETCH(QPoint, topLeft);
    const window_fit::Placement p =
        window_fit::place(available, frame, QSize(1036, 687), QSize(1243, 824));
    QCOMPARE(p.minimum, minimum);
    QCOMPARE(p.size, size);
    QCOMPARE(p.frameTopLeft, topLeft);
    const QRect framed(p.frameTopLeft, p.size.grownBy(frame));
    QVERIFY(available.contains(framed));
  }

  // At 2x on a 2000 x 1200 screen the window opens on the screen, no larger than it, and its
  // minimum never exceeds it.
  void smallScreenAt2x() {
    const QRect area(0, 30, 1000, 570);
    MainWindow::setScreenAreaForTesting([area] { return std::optional<QRect>(area); });
    MainWindow w;
    w.setUpAndShow();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(area.contains(w.frameGeometry()));
    QVERIFY(w.minimumWidth() <= area.width() && w.minimumHeight() <= area.height());
    QVERIFY(w.frameGeometry().left() >= 0 && w.frameGeometry().top() >= 30);
  }

  // First size 1243 × 824 (1.2 × the minimum), centred, active, titled.
  void opensCentredAtFirstSize() {
    MainWindow w;
    w.setUpAndShow();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), QSize(1243, 824));
    QCOMPARE(w.windowTitle(), QStringLiteral("Telvane"));
    const QPoint screenCentre = QRect(0, 0, 1920, 1080).center();
    // The platform adds its frame (a few pixels) only once the window is shown.
    const QPoint off = w.frameGeometry().center() - screenCentre;
    QVERIFY2(qAbs(off.x()) <= 4 && qAbs(off.y()) <= 4,
             qPrintable(QStringLiteral("off by %1,%2").arg(off.x()).arg(off.y())));
    QTRY_VERIFY(w.isActiveWindow());
  }

  // The user cannot make it smaller than 1036 × 687.
  void minimumSize() {
    MainWindow w;
    w.setUpAndShow();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.minimumSize(), QSize(1036, 687));
    w.resize(600, 400);
    QCOMPARE(w.size(), QSize(1036, 687));
    w.windowHandle()->resize(500, 300);  // as a window manager would
    QTRY_VERIFY(w.width() >= 1036 && w.height() >= 687);
  }

  // A window that is minimised when the set-up runs is restored.
  void minimisedIsRestored() {
    MainWindow w;
    w.showMinimized();
    QVERIFY(w.isMinimized());
    w.setUpAndShow();
    QVERIFY(!w.isMinimized());
    QVERIFY(w.isVisible());
  }
};

TELVANE_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
