/*
 * Builds a view that acts as one large button around a telescope image, with a title, a hint and a
 * loading veil. The layout manages the column, while resizeEvent() places the corner widget by
 * hand. A left press followed by a left release inside the view calls the tap callback.
 */
#include "enter/view/device_column_view.h"

#include "enter/view/enter_backdrop.h"
#include "l10n/l10n.h"
#include "widget/accent_label.h"
#include "widget/accessible_role.h"
#include "widget/icons.h"
#include "widget/loading_veil.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

DeviceColumnView::DeviceColumnView(const QString& objectName, std::function<void()> onTap,
                                   QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)) {
  setObjectName(objectName);
  setCursor(Qt::PointingHandCursor);
  // The whole screen is one tap target: a button named by its title.
  accessibility::setRole(this, QAccessible::Button);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch(1);
  auto* image = new QLabel(this);
  image->setObjectName(QStringLiteral("Telescope"));
  image->setAccessibleName(AppLocalizations::of().telescope());
  image->setFixedSize(80, 80);
  image->setAlignment(Qt::AlignCenter);
  image->setPixmap(
      icons::pixmap(QStringLiteral("ic_telescope"), QSize(80, 80), {}, devicePixelRatioF()));
  layout->addWidget(image, 0, Qt::AlignHCenter);
  layout->addSpacing(100);
  _title = accentLabel(QString(), 25, false, this);
  _title->setObjectName(QStringLiteral("Title"));
  _title->setAlignment(Qt::AlignHCenter);
  layout->addWidget(_title);
  layout->addSpacing(20);
  _hint = accentLabel(QString(), 16, false, this);
  _hint->setObjectName(QStringLiteral("Hint"));
  _hint->setAlignment(Qt::AlignHCenter);
  _hint->setText(QStringLiteral("tap into device"));
  setAccessibleDescription(_hint->text());
  layout->addWidget(_hint);
  layout->addStretch(1);

  _veil = new LoadingVeil(this);
  _veil->setSpinnerColor(QColor::fromRgba(0xFF85A8D0u));
  _veil->setSpinnerSize(60);
}

void DeviceColumnView::setTitle(const QString& title) {
  // The title is also the button's accessible name, so both must change together.
  _title->setText(title);
  setAccessibleName(title);
}
QString DeviceColumnView::title() const {
  return _title->text();
}
QString DeviceColumnView::hint() const {
  return _hint->text();
}

void DeviceColumnView::setBusy(bool busy) {
  // Asking for the present state does nothing, so a running veil is not started twice.
  if (busy == _veil->isActive()) return;
  if (busy) {
    _veil->start();
    // A corner widget added after the veil was created is stacked above it; raising the veil
    // covers that widget too.
    _veil->raise();
  } else {
    _veil->stop();
  }
}

bool DeviceColumnView::isBusy() const {
  return _veil->isActive();
}

void DeviceColumnView::setCornerWidget(QWidget* widget, int edge) {
  _corner = widget;
  _cornerEdge = edge;
  widget->setParent(this);
  // Changing the parent hides a widget, so it must be shown again.
  widget->show();
  // Places the widget now instead of at the next resize. The handler does not read its event, so
  // null is fine here. The position depends on the widget's size at this moment.
  resizeEvent(nullptr);
}

void DeviceColumnView::resizeEvent(QResizeEvent*) {
  // In an 800 × 600 view, a 40 × 40 widget with an edge of 20 goes to (740, 540).
  if (_corner)
    _corner->move(width() - _cornerEdge - _corner->width(),
                  height() - _cornerEdge - _corner->height());
  if (_veil->isActive()) _veil->raise();
}

void DeviceColumnView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintEnterBackdrop(p, rect(), devicePixelRatioF());
}

void DeviceColumnView::mousePressEvent(QMouseEvent* event) {
  // The base handler is not called because it would ignore the event and pass it on to the parent.
  // A press of another button clears the flag.
  _pressed = event->button() == Qt::LeftButton;
}

void DeviceColumnView::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap =
      _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  // Cleared before the callback runs, so that no press is left over whatever the callback does.
  _pressed = false;
  if (tap && _onTap) _onTap();
}
