/*
 * Fits the application's main window to the screen it is on. setUpAndShow places it once before
 * showing and again on a zero timer, when the frame can be measured; after that a change of screen
 * refits it without recentring. Each fit takes its area from availableArea, leaves the arithmetic
 * to window_fit::place and applies the result.
 */
#include "shell/main_window.h"

#include "shell/navigator.h"

#include "shell/window_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {
// Starts as an empty function, so the real screen counts until a test installs one.
MainWindow::ScreenArea& screenArea() {
  static MainWindow::ScreenArea area;
  return area;
}
}  // namespace

MainWindow::MainWindow(QWidget* parent) : OverlayHost(parent), _navigator(new Navigator) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("Telvane"));
  setContent(_navigator);
  setMinimumSize(kMinWidth, kMinHeight);
  resize(kInitialWidth, kInitialHeight);
}

MainWindow* MainWindow::current() {
  return qobject_cast<MainWindow*>(OverlayHost::current());
}

void MainWindow::setScreenAreaForTesting(ScreenArea area) {
  screenArea() = std::move(area);
}

QRect MainWindow::availableArea() const {
  if (screenArea())
    if (const auto area = screenArea()()) return *area;
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

void MainWindow::fitToScreen(bool resizeAndMove) {
  const QRect area = availableArea();
  if (area.isEmpty()) {
    setMinimumSize(kMinWidth, kMinHeight);
    if (resizeAndMove) resize(kInitialWidth, kInitialHeight);
    return;
  }
  // The frame is known once the window is shown; before that it counts as none.
  const QRect frame = frameGeometry();
  const QRect inner = geometry();
  // QRect's right() and bottom() lie one pixel inside the edge; the offset is in both rectangles
  // and cancels out.
  const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                         frame.right() - inner.right(), frame.bottom() - inner.bottom());
  const window_fit::Placement p =
      window_fit::place(area, margins, QSize(kMinWidth, kMinHeight),
                        resizeAndMove ? QSize(kInitialWidth, kInitialHeight) : size());
  // Set before the resize, because Qt would hold a smaller size up to the old minimum.
  setMinimumSize(p.minimum);
  if (resizeAndMove) {
    resize(p.size);
    move(p.frameTopLeft);
  } else if (!area.contains(frameGeometry())) {
    // Shrinks in place: the position is kept.
    resize(p.size);
  }
}

void MainWindow::centreOnScreen() {
  fitToScreen(true);
}

void MainWindow::setUpAndShow() {
  centreOnScreen();
  if (isMinimized()) showNormal();
  show();
  // Once shown the frame is known: fit again so the title bar is on the screen too.
  QPointer<MainWindow> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && !self->isMaximized() && !self->isFullScreen()) self->fitToScreen(true);
  });
  // The window handle exists only once the native window does, hence after show(). The flag stops
  // a second call from connecting again.
  if (QWindow* handle = windowHandle(); handle && !_followsScreen) {
    _followsScreen = true;
    connect(handle, &QWindow::screenChanged, this, [this] { fitToScreen(false); });
  }
  raise();
  activateWindow();
}
