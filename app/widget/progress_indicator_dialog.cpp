/*
 * Runs a modal progress dialog over a screen's window. ProgressIndicatorDialog keeps the title,
 * subtitle and progress itself; show() builds a new view, fills it through redraw() and opens it
 * as a route on the DialogLayer. Later updates change the kept values and redraw the view while
 * there is one. dismiss() only asks the layer to close the route: the state returns to hidden in
 * routeEnded(), which hears of the route's end from its signals.
 */
#include "widget/progress_indicator_dialog.h"
#include "widget/accessible_role.h"

#include "util/timings.h"
#include "widget/dialog_button.h"
#include "widget/dialog_layer.h"
#include "widget/elided_label.h"
#include "widget/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("progressBar"));
  setFixedHeight(10);
  accessibility::setRole(this, QAccessible::ProgressBar);
  setAccessibleName(QStringLiteral("Progress"));
  setAccessibleDescription(QStringLiteral("0 %"));
}

// The value is kept as given, and value() returns it so; only the description and the drawing are
// clamped. 0.426 is described as "43 %", 1.7 as "100 %".
void ProgressBar::setValue(qreal value) {
  _value = value;
  setAccessibleDescription(QString::number(qRound(std::clamp(value, 0.0, 1.0) * 100)) +
                           QStringLiteral(" %"));
  update();
}

void ProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF track(rect());
  // Half the height, 5 for a bar 10 high, makes the ends full half circles.
  const qreal r = track.height() / 2;
  p.setBrush(theme::kProgressTrack);
  p.drawRoundedRect(track, r, r);
  // A value from outside may be out of range or not a number; draw it within the bar.
  const qreal v = std::isfinite(_value) ? std::clamp(_value, 0.0, 1.0) : 0.0;
  if (v <= 0) return;
  QRectF filled = track;
  // A 200 px track at 0.25 is filled for 50 px.
  filled.setWidth(track.width() * v);
  p.setBrush(theme::kAccent);
  p.drawRoundedRect(filled, r, r);
}

ProgressDialogView::ProgressDialogView() : DialogBox(Qt::white) {
  setObjectName(QStringLiteral("ProgressDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 18);
  column->setSpacing(16);
  _title = makeLabel(QStringLiteral("title"), QString(), 16, 600);
  column->addWidget(_title);
  _bar = new ProgressBar(this);
  column->addWidget(_bar);
  auto* row = new QHBoxLayout;
  // Kept so that show() can add the cancel button to the right of the subtitle, which takes the
  // remaining width.
  _statusRow = row;
  row->setSpacing(14);
  _subtitle = new ElidedLabel(this);
  _subtitle->setObjectName(QStringLiteral("subtitle"));
  QFont f = _subtitle->font();
  f.setPixelSize(14);
  _subtitle->setFont(f);
  _subtitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QPalette pal = _subtitle->palette();
  pal.setColor(QPalette::WindowText, theme::kSubtitleText);
  _subtitle->setPalette(pal);
  row->addWidget(_subtitle, 1);
  column->addLayout(row);
}

ProgressIndicatorDialog::ProgressIndicatorDialog(QWidget* context)
    : QObject(context), _context(context) {}

ProgressIndicatorDialog::~ProgressIndicatorDialog() {
  // A screen that goes away takes its dialog off the window.
  if (_route) {
    // Disconnects first, so that closing the route does not call routeEnded() on an object being
    // destroyed.
    _route->disconnect(this);
    if (DialogLayer* layer = qobject_cast<DialogLayer*>(_route->parentWidget()))
      layer->closeDialog(_route);
  }
}

// The view pointer is cleared as soon as dismiss() starts, so a late update is dropped even if the
// route has not ended yet, and the kept progress stays as it was.
void ProgressIndicatorDialog::updateProgress(qreal value) {
  if (!_view) return;
  _progress = value;
  redraw();
}

void ProgressIndicatorDialog::setTitle(const QString& title) {
  _title = title;
  if (_view && _isShowing) redraw();
}

void ProgressIndicatorDialog::setSubtitle(const QString& subtitle) {
  if (!_view) return;
  _subtitle = subtitle;
  redraw();
}

void ProgressIndicatorDialog::setShowCancelButton(bool show) {
  _showCancelButton = show;
}

void ProgressIndicatorDialog::setCancelButtonText(const QString& text) {
  _cancelButtonText = text;
}

void ProgressIndicatorDialog::setOnCancel(std::function<void()> onCancel) {
  _onCancel = std::move(onCancel);
}

void ProgressIndicatorDialog::show() {
  // A second route would be left on screen by the next dismiss().
  if (_isShowing) return;
  _isShowing = true;
  DialogLayer* layer = DialogLayer::of(_context);
  if (!layer) {
    // Nowhere to show it: back to hidden, as after any failed route.
    _isShowing = false;
    return;
  }
  // A new view for each show, which is why changed cancel button settings take effect only here.
  auto* view = new ProgressDialogView;
  if (_showCancelButton) {
    view->_cancel =
        new DialogButton(DialogButton::Kind::Outlined, _cancelButtonText, QSize(80, 30), view);
    view->_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(view->_cancel, &QAbstractButton::clicked, this,
            &ProgressIndicatorDialog::cancelPressed);
    view->_statusRow->addWidget(view->_cancel);
  }
  // Must be set before redraw(), which does nothing without a view. Filling the view before it is
  // opened means it never appears with empty texts.
  _view = view;
  redraw();
  DialogLayer::Options options;
  options.barrierDismissible = false;
  options.barrierColor = theme::kProgressBarrier;
  options.transition = Timings::current().dialogTransition;
  DialogRoute* route = layer->open(view, options);
  _route = route;
  // The plain address is needed beside the QPointer, which is already null when destroyed() is
  // emitted.
  _routeId = route;
  // Usually both signals arrive for one route. The first resets the state and the second no longer
  // matches _routeId. The captured pointer is only compared, never followed.
  connect(route, &DialogRoute::finished, this, [this, route] { routeEnded(route); });
  // A route can also go without finishing (the window closing).
  connect(route, &QObject::destroyed, this, [this, route] { routeEnded(route); });
}

// _isShowing stays true until the route ends, so a show() called before that does nothing.
void ProgressIndicatorDialog::dismiss() {
  if (!_isShowing || !_route) return;
  _view = nullptr;
  if (DialogLayer* layer = qobject_cast<DialogLayer*>(_route->parentWidget()))
    layer->closeDialog(_route);
}

// With a callback set the dialog stays open until something calls dismiss(), so the operation can
// wind down first.
void ProgressIndicatorDialog::cancelPressed() {
  if (_onCancel)
    _onCancel();
  else
    dismiss();
}

void ProgressIndicatorDialog::routeEnded(const DialogRoute* route) {
  // If route A has finished and show() has opened route B, the later destruction of A arrives
  // here, differs from B and changes nothing.
  if (route != _routeId) return;
  _routeId = nullptr;
  _isShowing = false;
  _view = nullptr;
  _route = nullptr;
}

// Writes all three values each time, so a new view also gets what was kept from earlier shows.
void ProgressIndicatorDialog::redraw() {
  if (!_view) return;
  _view->_title->setText(_title);
  _view->_bar->setValue(_progress);
  _view->_subtitle->setFullText(_subtitle);
}
