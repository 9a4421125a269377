// The window's overlays: dialog stacking, snack bar, error notification, loading veil.
#include "shell/main_window.h"
#include "shell/navigator.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "util/timings.h"
#include "widget/common_dialogs.h"
#include "widget/dialog_layer.h"
#include "widget/error_notification.h"
#include "widget/loading_veil.h"
#include "widget/message_bar.h"
#include "widget/snack_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

class OverlaysTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindow> _window;
  QWidget* _page = nullptr;
  QPushButton* _button = nullptr;  // a control of the page, top left

  DialogLayer* layer() const { return _window->dialogLayer(); }
  void clickAt(QPoint p) { QTest::mouseClick(_window->windowHandle(), Qt::LeftButton, {}, p); }
  int stackIndex(QWidget* w) const { return _window->children().indexOf(w); }

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  void init() {
    Timings t;
    t.snackBarDuration = 60s;  // tests that need the timeout shorten it
    t.toastDuration = 60s;
    Timings::set(t);
    _window = std::make_unique<MainWindow>();
    _page = new QWidget;
    _button = new QPushButton(QStringLiteral("Refresh"), _page);
    _button->setGeometry(10, 10, 80, 30);
    _window->navigator()->pushPage(QStringLiteral("/"), _page);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
  }

  void cleanup() { _window.reset(); }

  // The last dialog opened is on top and closes first; closing a given dialog leaves the others.
  void dialogsStack() {
    auto* a = new QLabel(QStringLiteral("a"));
    auto* b = new QLabel(QStringLiteral("b"));
    auto* c = new QLabel(QStringLiteral("c"));
    QSignalSpy aEnded(layer()->open(a), &DialogRoute::finished);
    layer()->open(b, /*barrierDismissible=*/false);
    layer()->open(c);
    QCOMPARE(layer()->count(), 3);
    QCOMPARE(layer()->topDialog(), c);
    QVERIFY(layer()->closeTop());
    QCOMPARE(layer()->topDialog(), b);
    // b is not dismissible: a click outside does nothing, and the dialog below does not see it.
    clickAt(QPoint(5, 5));
    QCOMPARE(layer()->count(), 2);
    QVERIFY(layer()->closeDialog(a));
    QCOMPARE(aEnded.count(), 1);
    QCOMPARE(layer()->topDialog(), b);
    QVERIFY(!layer()->closeDialog(_button));  // not in a dialog
    QVERIFY(DialogLayer::pop(_page));
    QCOMPARE(layer()->count(), 0);
    QVERIFY(!layer()->isVisible());
    QVERIFY(!DialogLayer::pop(_page));
  }

  // The keyboard stays in the dialog and returns to the page when it closes.
  void focusStaysInDialog() {
    auto* field = new QLineEdit(_page);
    field->show();
    field->setFocus();
    QCOMPARE(_window->focusWidget(), field);
    CommonDialogs::showConfirmDialog(
        _page, QStringLiteral("Q"), std::nullopt, QStringLiteral("Yes"), QStringLiteral("No"),
        [](QWidget*) {}, [](QWidget*) {});
    QWidget* dialog = layer()->topDialog();
    QTest::keyClicks(_window->focusWidget(), QStringLiteral("typed"));
    QVERIFY(field->text().isEmpty());
    for (int i = 0; i < 4; ++i) {
      QTest::keyClick(_window->focusWidget(), Qt::Key_Tab);
      QVERIFY(dialog->isAncestorOf(_window->focusWidget()));
    }
    QTest::keyClick(_window->focusWidget(), Qt::Key_Escape);
    QCOMPARE(layer()->count(), 0);
    QCOMPARE(_window->focusWidget(), field);
  }

  // The dialog stays centred when the window is resized.
  void dialogCentred() {
    auto* box = new QWidget;
    box->setFixedSize(500, 200);
    layer()->open(box);
    // Within a pixel: an odd width has no whole-pixel centre.
    auto offCentre = [&] {
      return (box->geometry().center() - _window->rect().center()).manhattanLength();
    };
    QVERIFY(offCentre() <= 1);
    _window->resize(1400, 900);
    QTRY_VERIFY(box->width() == 500 && offCentre() <= 1 && _window->width() == 1400);
  }

  // A new message replaces the shown one at once; a message goes away after its time.
  void snackBarReplaces() {
    SnackBar::show(_page, QStringLiteral("Copy completed!"));
    QCOMPARE(SnackBar::currentText(_page), QStringLiteral("Copy completed!"));
    MessageBar* bar = _window->snackBar();
    QVERIFY(bar->isVisible());
    QVERIFY(bar->geometry().bottom() < _window->height());
    QVERIFY(bar->y() > _window->height() / 2);
    SnackBar::show(_page, QStringLiteral("Failed to switch WiFi frequency!"));
    QCOMPARE(SnackBar::currentText(_page), QStringLiteral("Failed to switch WiFi frequency!"));
    QCOMPARE(_window->findChildren<MessageBar*>().count(), 2);  // one snack bar, one error bar
    SnackBar::hideCurrent(_page);
    QCOMPARE(SnackBar::currentText(_page), QString());

    Timings t = Timings::current();
    t.snackBarDuration = 20ms;
    Timings::set(t);
    SnackBar::show(_page, QStringLiteral("short"));
    QTRY_VERIFY(!bar->isVisible());
    QCOMPARE(SnackBar::currentText(_page), QString());
  }

  // The error notification shows at the top, above an open dialog, and never blocks a click.
  void errorNotificationAboveDialogs() {
    CommonDialogs::showConfirmDialog(_page, QStringLiteral("Q"), std::nullopt, QStringLiteral("OK"),
                                     std::nullopt, [](QWidget*) {}, {});
    ErrorNotification::show(_page, QStringLiteral("Connection failed"));
    MessageBar* error = _window->errorNotification();
    QCOMPARE(ErrorNotification::currentText(_page), QStringLiteral("Connection failed"));
    QVERIFY(error->y() < _window->height() / 2);
    QVERIFY(stackIndex(error) > stackIndex(layer()));
    ErrorNotification::show(_page, QStringLiteral("Second"));
    QCOMPARE(ErrorNotification::currentText(_page), QStringLiteral("Second"));
    clickAt(error->geometry().center());  // lands on the barrier below: closes the dialog
    QCOMPARE(layer()->count(), 0);
  }

  // While the veil shows, no click reaches the page; the window's own layers stay above it.
  void loadingVeilTakesPointer() {
    QSignalSpy clicked(_button, &QPushButton::clicked);
    LoadingVeil* veil = _window->loadingVeil();
    veil->start();
    QVERIFY(veil->isActive());
    QCOMPARE(veil->geometry(), _window->rect());
    clickAt(_button->geometry().center());
    QTest::mouseDClick(_window->windowHandle(), Qt::LeftButton, {}, _button->geometry().center());
    QCOMPARE(clicked.count(), 0);
    QVERIFY(stackIndex(veil) < stackIndex(_window->snackBar()));
    QVERIFY(stackIndex(veil) < stackIndex(layer()));
    veil->stop();
    clickAt(_button->geometry().center());
    QCOMPARE(clicked.count(), 1);
  }

  // A page's own veil covers the page only, above the page's content, and follows its size.
  void pageVeil() {
    auto* veil = new LoadingVeil(_page);
    auto* late = new QPushButton(QStringLiteral("late"), _page);  // created after the veil
    late->setGeometry(100, 10, 80, 30);
    late->show();
    QSignalSpy clicked(late, &QPushButton::clicked);
    veil->start();
    QCOMPARE(veil->geometry(), _page->rect());
    clickAt(_page->mapTo(_window.get(), late->geometry().center()));
    QCOMPARE(clicked.count(), 0);
    _window->resize(1300, 880);
    QTRY_COMPARE(veil->geometry(), _page->rect());
    // The spinner turns: its phase moves on while it shows.
    const qreal first = veil->phase();
    QTRY_VERIFY(veil->phase() != first);
  }

  // A veil started and stopped while its page is hidden (a tab that is not current) is gone
  // when the page shows; one still started shows turning.
  void veilOfHiddenPage() {
    auto* veil = new LoadingVeil(_page);
    _page->hide();
    veil->start();
    QVERIFY(veil->isActive());
    veil->stop();
    QVERIFY(!veil->isActive());
    _page->show();
    QVERIFY(!veil->isVisible());

    _page->hide();
    veil->start();
    _page->show();
    QVERIFY(veil->isVisible());
    const qreal first = veil->phase();
    QTRY_VERIFY(veil->phase() != first);
  }
};

TELVANE_TEST_MAIN(OverlaysTest)
#include "overlays_test.moc"
