/*
 * Sets up the top-level window around one Navigator and places it on screen. setUpAndShow sizes
 * the window before centring it, since the centre position depends on the size.
 */
#include "shell/main_window.h"

#include "shell/navigator.h"

#include <QGuiApplication>
#include <QScreen>

MainWindow::MainWindow(QWidget* parent) : OverlayHost(parent), _navigator(new Navigator) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("Telvane"));
  setContent(_navigator);
  setMinimumSize(kMinWidth, kMinHeight);
  resize(kInitialWidth, kInitialHeight);
}

MainWindow* MainWindow::current() {
  // The cast gives nullptr when the current host is another kind of OverlayHost.
  return qobject_cast<MainWindow*>(OverlayHost::current());
}

void MainWindow::centreOnScreen() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // The frame includes the title bar, and move() positions that frame too, so both use the same
  // corner.
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void MainWindow::setUpAndShow() {
  setMinimumSize(kMinWidth, kMinHeight);
  resize(kInitialWidth, kInitialHeight);
  centreOnScreen();
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}
