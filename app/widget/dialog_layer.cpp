/*
 * Runs a stack of modal dialogs, each wrapped in a route that covers the layer, draws the barrier
 * and centres its dialog. open() appends a route, shows it and moves the focus into it. Closing by
 * barrier click, Escape, a call on the layer or deletion of the dialog leads to end(), which takes
 * the route off the stack, emits finished and hands the focus down. Resizes travel from the parent
 * through the layer to the routes, which then place their dialogs again.
 */
#include "widget/dialog_layer.h"

#include "widget/button_dialog.h"
#include "widget/overlay_host.h"
#include "widget/theme.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

DialogRoute::DialogRoute(DialogLayer* layer, QWidget* dialog, bool barrierDismissible,
                         QColor barrierColor)
    : QWidget(layer),
      _dialog(dialog),
      _barrierDismissible(barrierDismissible),
      _barrierColor(barrierColor),
      _focusBefore(layer->window()->focusWidget()) {
  setObjectName(QStringLiteral("DialogRoute"));
  // The route must take the keyboard focus itself when its dialog has nothing focusable, so
  // that no key reaches the page below.
  setFocusPolicy(Qt::StrongFocus);
  _dialog->setParent(this);
  // Lets the route see the dialog's LayoutRequest events and centre it again when its content
  // changes size.
  _dialog->installEventFilter(this);
  // A dialog deleted by its owner ends its route.
  connect(_dialog, &QObject::destroyed, this, [this, layer] {
    // destroyed comes from the QObject destructor, when the dialog is no longer a usable QWidget,
    // so nothing from here on may touch it.
    _dialog = nullptr;
    layer->end(this);
  });
}

// Child widgets are deleted in the QWidget destructor, after this class's members are gone, so the
// destroyed handler must be cut off here.
DialogRoute::~DialogRoute() {
  // The dialog dies with the route: that is not an end of the route by its owner.
  if (_dialog) QObject::disconnect(_dialog, nullptr, this, nullptr);
}

void DialogRoute::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), _barrierColor);
}

void DialogRoute::resizeEvent(QResizeEvent*) {
  placeDialog();
}

void DialogRoute::placeDialog() {
  if (!_dialog) return;
  const QSize hint = _dialog->sizeHint();
  // The size hint is held to the dialog's own limits first and to the route's width last: a hint
  // of 500 in a route 400 wide gives 400 at x = 0, and in one 900 wide gives 500 at x = 200.
  const int w =
      std::min(std::clamp(hint.width(), _dialog->minimumWidth(), _dialog->maximumWidth()), width());
  // A word-wrapped dialog grows taller as it gets narrower, so its height is asked for the final
  // width; a negative answer falls back to the hint.
  int h = _dialog->hasHeightForWidth() ? _dialog->heightForWidth(w) : -1;
  if (h < 0) h = hint.height();
  h = std::clamp(h, _dialog->minimumHeight(), _dialog->maximumHeight());
  _dialog->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

bool DialogRoute::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _dialog && event->type() == QEvent::LayoutRequest) placeDialog();
  return QWidget::eventFilter(watched, event);
}

void DialogRoute::mousePressEvent(QMouseEvent* event) {
  // Remembers where the press began. Only a press and a release both outside the dialog count as a
  // barrier click, so dragging a text selection out of the dialog does not close it.
  _barrierPressed = !_dialog || !_dialog->geometry().contains(event->position().toPoint());
  event->accept();
}

void DialogRoute::mouseReleaseEvent(QMouseEvent* event) {
  const bool outside = !_dialog || !_dialog->geometry().contains(event->position().toPoint());
  const bool tap = _barrierPressed && outside;
  _barrierPressed = false;
  event->accept();
  if (tap && _barrierDismissible) static_cast<DialogLayer*>(parentWidget())->end(this);
}

void DialogRoute::keyPressEvent(QKeyEvent* event) {
  // When the dialog is not dismissible, Escape falls through to the end and is swallowed there.
  if (event->key() == Qt::Key_Escape && _barrierDismissible) {
    static_cast<DialogLayer*>(parentWidget())->end(this);
    return;
  }
  // Enter presses the focused button of the dialog, else its positive button (typed in a text
  // field, the key travels up to here).
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    auto* focused = qobject_cast<QAbstractButton*>(window()->focusWidget());
    if (focused && _dialog && _dialog->isAncestorOf(focused)) {
      focused->click();
    } else if (auto* dialog = qobject_cast<ButtonDialog*>(_dialog)) {
      dialog->pressPositive();
    }
    event->accept();
    return;
  }
  // Nothing typed in a dialog travels to the page below.
  event->accept();
}

bool DialogRoute::focusNextPrevChild(bool next) {
  // Tab cycles through the dialog's controls and never leaves it.
  QWidget* start = window()->focusWidget();
  // With the focus outside this route, the search starts at the route itself.
  if (!start || !isAncestorOf(start)) start = this;
  QWidget* w = start;
  // The focus chain is a ring through the whole window, so the walk stops on coming back to its
  // start; the guard bounds it in any case.
  for (int guard = 0; guard < 10000; ++guard) {
    w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == start) break;
    if (_dialog && (_dialog == w || _dialog->isAncestorOf(w)) && w->isVisibleTo(this) &&
        w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  // Reports Tab as handled even when no other control was found, so the focus stays where it is.
  return true;
}

void DialogRoute::focusFirst() {
  // A widget of this route that already holds the window's focus keeps it; otherwise the route
  // takes the focus, not the dialog's first control.
  QWidget* focus = window()->focusWidget();
  if (focus && isAncestorOf(focus)) {
    focus->setFocus(Qt::OtherFocusReason);  // give it back after a dialog above has closed
    return;
  }
  setFocus(Qt::OtherFocusReason);
}

DialogLayer::DialogLayer(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DialogLayer"));
  hide();
  if (parent) {
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
}

DialogLayer* DialogLayer::of(const QWidget* widget) {
  OverlayHost* window = OverlayHost::of(widget);
  return window ? window->dialogLayer() : nullptr;
}

DialogRoute* DialogLayer::open(QWidget* dialog, bool barrierDismissible) {
  Options o;
  o.barrierDismissible = barrierDismissible;
  return open(dialog, o);
}

DialogRoute* DialogLayer::open(QWidget* dialog, const Options& options) {
  // An invalid colour, the default of Options, stands for the theme's barrier.
  const QColor barrier =
      options.barrierColor.isValid() ? options.barrierColor : theme::kDialogBarrier;
  auto* route = new DialogRoute(this, dialog, options.barrierDismissible, barrier);
  route->setGeometry(rect());
  _routes.append(route);
  show();
  route->show();
  route->raise();
  if (options.transition.count() > 0) {
    auto* effect = new QGraphicsOpacityEffect(route);
    effect->setOpacity(0.0);
    route->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", route);
    fade->setDuration(static_cast<int>(options.transition.count()));
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // The effect only serves the fade; drawing through it afterwards would cost every frame.
    connect(fade, &QPropertyAnimation::finished, route,
            [route] { route->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  }
  route->placeDialog();
  route->focusFirst();
  return route;
}

bool DialogLayer::closeTop() {
  DialogRoute* top = topRoute();
  if (!top) return false;
  end(top);
  return true;
}

bool DialogLayer::closeDialog(const QWidget* widget) {
  for (const QPointer<DialogRoute>& r : _routes) {
    // isAncestorOf covers the dialog and everything inside it; the first test covers the route
    // itself.
    if (r && (r == widget || r->isAncestorOf(widget))) {
      end(r);
      // end() has just removed an entry from the list being walked, so the loop must not go on.
      return true;
    }
  }
  return false;
}

void DialogLayer::closeAll() {
  // Asks for the top afresh each time, so a dialog opened by a finished handler is closed as well.
  while (closeTop()) {
  }
}

bool DialogLayer::pop(const QWidget* context) {
  DialogLayer* layer = of(context);
  return layer && layer->closeTop();
}

int DialogLayer::count() const {
  return static_cast<int>(_routes.size());
}

DialogRoute* DialogLayer::topRoute() const {
  return _routes.isEmpty() ? nullptr : _routes.last();
}

QWidget* DialogLayer::topDialog() const {
  DialogRoute* top = topRoute();
  return top ? top->dialog() : nullptr;
}

void DialogLayer::end(DialogRoute* route) {
  // Makes a second call for the same route harmless, for instance when a finished handler closes
  // it again, and keeps finished to one emission.
  if (!route || route->_ended) return;
  route->_ended = true;
  // Off the stack before finished is emitted, so handlers already see the new count and top
  // dialog.
  _routes.removeAll(route);
  const QPointer<QWidget> focusBefore = route->_focusBefore;
  route->hide();
  Q_EMIT route->finished();
  // Deferred because end() can be running inside one of the route's own event handlers, which
  // still has to return.
  route->deleteLater();
  // Looked up after the signal: if a handler opened another dialog, that one gets the focus and
  // the layer stays visible.
  if (DialogRoute* top = topRoute()) {
    top->focusFirst();
  } else {
    hide();
    if (focusBefore) focusBefore->setFocus(Qt::OtherFocusReason);
  }
}

bool DialogLayer::eventFilter(QObject* watched, QEvent* event) {
  // The layer is not in a layout, so it follows its parent's size by hand; setGeometry then leads
  // to resizeEvent, which resizes the routes.
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void DialogLayer::resizeEvent(QResizeEvent*) {
  for (const QPointer<DialogRoute>& r : _routes)
    if (r) r->setGeometry(rect());
}
