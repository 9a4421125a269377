// The main window as the user first sees it.
#include "shell/main_window.h"
#include "support/test_env.h"
#include "support/test_main.h"

#include <QScreen>
#include <QTest>

class MainWindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  // First size 1243 × 824 (1.2 × the minimum), centred, active, titled.
  void opensCentredAtFirstSize() {
    MainWindow w;
    w.setUpAndShow();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), QSize(1243, 824));
    QCOMPARE(w.windowTitle(), QStringLiteral("Telvane"));
    const QPoint screenCentre = w.screen()->availableGeometry().center();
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
