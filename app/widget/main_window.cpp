#include "widget/main_window.h"

#include "enter/bloc/enter_bloc.h"
#include "widget/navigator.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace {
QPointer<MainWindow> g_current;
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent), _navigator(new Navigator(this)) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("Telvane"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_navigator);
  setMinimumSize(kMinWidth, kMinHeight);
  resize(kInitialWidth, kInitialHeight);
  g_current = this;
}

MainWindow::~MainWindow() = default;

MainWindow* MainWindow::current() { return g_current.data(); }

EnterBloc* MainWindow::enterBloc() {
  if (!_enterBloc) _enterBloc = new EnterBloc(this);
  return _enterBloc;
}

void MainWindow::setUpAndShow() {
  setMinimumSize(kMinWidth, kMinHeight);
  resize(kInitialWidth, kInitialHeight);
  if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}
