/*
 * Builds the window as one navigator filling the layout, with four overlay widgets stacked over it
 * as plain children. The window filters the overlays' events, and whenever one is shown it sets
 * the whole stacking order again. The latest window is also kept in a file-wide pointer, so code
 * without a widget at hand can reach it through current() or of().
 */
#include "widget/main_window.h"

#include "enter/bloc/enter_bloc.h"
#include "widget/dialog_layer.h"
#include "widget/loading_veil.h"
#include "widget/message_bar.h"
#include "widget/navigator.h"
#include "widget/theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// A QPointer turns null by itself when the window is destroyed, so current() never returns a
// dangling pointer.
QPointer<MainWindow> g_current;
}

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent),
      _navigator(new Navigator(this)),
      _loadingVeil(new LoadingVeil(this)),
      _snackBar(new MessageBar(this, {.edge = MessageBar::Edge::Bottom,
                                      .fill = theme::kSnackFill,
                                      .text = theme::kDialogText})),
      _dialogLayer(new DialogLayer(this)),
      _errorNotification(
          new MessageBar(this, {.edge = MessageBar::Edge::Top,
                                .fill = theme::kErrorFill,
                                .text = Qt::white,
                                .iconName = QStringLiteral("ic_exclamation_mark")})) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("Telvane"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_navigator);
  _snackBar->setObjectName(QStringLiteral("SnackBar"));
  _errorNotification->setObjectName(QStringLiteral("ErrorNotification"));
  for (QWidget* overlay :
       {static_cast<QWidget*>(_loadingVeil), static_cast<QWidget*>(_snackBar),
        static_cast<QWidget*>(_dialogLayer), static_cast<QWidget*>(_errorNotification)})
    overlay->installEventFilter(this);
  // Sets the order once by hand, since the event filter acts only when an overlay is shown.
  restackOverlays();
  setMinimumSize(kMinWidth, kMinHeight);
  resize(kInitialWidth, kInitialHeight);
  g_current = this;
}

MainWindow::~MainWindow() {
  // Dialogs end while the pages that own them are intact; then the pages go, before the
  // overlays they may still refer to.
  _dialogLayer->closeAll();
  delete _navigator;
}

MainWindow* MainWindow::current() {
  return g_current.data();
}

// Climbs from the widget through its parents, starting with the widget itself. A null widget skips
// the loop and gets current(), which may be nullptr.
MainWindow* MainWindow::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* window = qobject_cast<MainWindow*>(const_cast<QWidget*>(w))) return window;
  return current();
}

EnterBloc* MainWindow::enterBloc() {
  if (!_enterBloc) _enterBloc = new EnterBloc(this);
  return _enterBloc;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Any overlay that raises itself when shown must not climb above the layers meant to be
  // above it.
  if (event->type() == QEvent::Show && watched != this) restackOverlays();
  return QWidget::eventFilter(watched, event);
}

// raise() lifts a widget above all its siblings, so the last one called ends on top. The calls
// must stay in bottom-to-top order.
void MainWindow::restackOverlays() {
  _loadingVeil->raise();
  _snackBar->raise();
  _dialogLayer->raise();
  _errorNotification->raise();
}

void MainWindow::centreOnScreen() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // The frame includes the title bar and borders, and move() places the frame too, so the window
  // is centred with its decorations.
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void MainWindow::setUpAndShow() {
  setMinimumSize(kMinWidth, kMinHeight);
  resize(kInitialWidth, kInitialHeight);
  // Centring reads the frame's size, so it has to follow the resize.
  centreOnScreen();
  // show() alone would leave a minimised window minimised.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}
