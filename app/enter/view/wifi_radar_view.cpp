#include "enter/view/wifi_radar_view.h"

#include "enter/model/marker_position.h"
#include "enter/view/device_marker.h"
#include "enter/view/enter_backdrop.h"
#include "enter/view/multiple_rings.h"
#include "l10n/l10n.h"
#include "widget/tap_icon.h"
#include "widget/theme.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QTimeLine>

namespace {
constexpr int kCentreSymbol = 80;
constexpr int kLabelBelowMiddle = 50;
constexpr int kWifiRadarViewEdge = 15;
// One frame in this many repaints the whole view; the others only where the edge passed.
constexpr int kWholeFrameEvery = 4;
}  // namespace

WifiRadarView::WifiRadarView(QTimeLine* sweep, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), _sweep(sweep), _callbacks(std::move(callbacks)) {
  // With this attribute Qt does not clear the background before a paint event, so paintEvent must
  // fill every pixel it is asked for.
  setObjectName(QStringLiteral("WifiRadarView"));
  // The backdrop and the sweep cover every pixel.
  setAttribute(Qt::WA_OpaquePaintEvent);
  if (_sweep) connect(_sweep, &QTimeLine::valueChanged, this, &WifiRadarView::onSweepMoved);

  setAccessibleName(QStringLiteral("Telescopes found"));
  _centre = new TapIcon(QStringLiteral("intro_radar"), QSize(kCentreSymbol, kCentreSymbol), this);
  _centre->setAccessibleName(QStringLiteral("Refresh"));
  connect(_centre, &QAbstractButton::clicked, this, [this] {
    if (_callbacks.refresh) _callbacks.refresh();
  });

  _label = new QLabel(this);
  _label->setObjectName(QStringLiteral("NetworkLabel"));
  _label->setTextFormat(Qt::PlainText);
  _label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QFont f = _label->font();
  f.setPixelSize(16);
  _label->setFont(f);
  QPalette pal = _label->palette();
  pal.setColor(QPalette::WindowText, theme::kAccent);
  _label->setPalette(pal);
  _label->hide();

  _rings = new MultipleRings(this);

  // The upgrade symbol joins the top right corner once the upgrade page exists.
  _usb = new TapIcon(QStringLiteral("icon_usb_cable"), QSize(35, 45), this);
  _usb->setAccessibleName(QStringLiteral("Connect by USB cable"));
  connect(_usb, &QAbstractButton::clicked, this, [this] {
    if (_callbacks.switchToUsb) _callbacks.switchToUsb();
  });
  layoutFixed();
}

QString WifiRadarView::labelFor(NetworkType type, const std::optional<QString>& networkName) {
  const AppLocalizations& l10n = AppLocalizations::of();
  switch (type) {
    case NetworkType::wifi:
      // An empty network name counts as a missing one and falls back to the general word.
      return networkName && !networkName->isEmpty() ? *networkName : l10n.wlan();
    case NetworkType::ethernet:
      return networkName && !networkName->isEmpty() ? *networkName : l10n.ethernet();
    case NetworkType::none:
      return {};
  }
  return {};
}

void WifiRadarView::setState(const EnterState& state) {
  const bool online =
      state.networkType == NetworkType::wifi || state.networkType == NetworkType::ethernet;
  _centre->setIconName(online ? QStringLiteral("intro_radar") : QStringLiteral("intro_nonetwork"));

  const QString label = labelFor(state.networkType, state.networkName);
  _label->setText(label.isEmpty() ? QString() : AppLocalizations::of().currentNetwork() + label);
  _label->setVisible(!label.isEmpty());

  // One marker per found telescope, each at the place kept for its name.
  QSet<QString> names;
  for (const Device& d : state.devices) names.insert(d.name);
  for (auto it = _markers.begin(); it != _markers.end();) {
    if (names.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->deleteLater();
    _places.remove(it.key());
    it = _markers.erase(it);
  }
  for (const Device& d : state.devices) {
    if (_markers.contains(d.name)) continue;
    auto* marker = new DeviceMarker(d, _callbacks.connect, this);
    _places.insert(d.name, _callbacks.placeOf ? _callbacks.placeOf(d.name) : QPointF());
    marker->show();
    _markers.insert(d.name, marker);
  }
  layoutFixed();
  followVisibility(isVisible());
}

void WifiRadarView::followVisibility(bool shown) {
  if (!_sweep) return;
  switch (_sweep->state()) {
    case QTimeLine::NotRunning:
      if (shown) _sweep->start();
      break;
    case QTimeLine::Paused:
      if (shown) _sweep->resume();
      break;
    case QTimeLine::Running:
      // Paused rather than stopped, because start() would begin again from zero while resume()
      // continues from the current time.
      if (!shown) _sweep->setPaused(true);
      break;
  }
}

void WifiRadarView::showEvent(QShowEvent*) {
  followVisibility(true);
}

void WifiRadarView::hideEvent(QHideEvent*) {
  followVisibility(false);
}

void WifiRadarView::onSweepMoved() {
  // A repaint only when the sweep has moved by at least one of its steps.
  const qreal turn = _sweep->currentValue();
  // Turns 0.500 and 0.503 both fall on step 128 and would give the same picture, so no repaint is
  // asked for; 0.504 reaches step 129.
  if (RadarSweep::stepOf(turn) == _paintedStep) return;
  // The painted step is -1 until the first paint, which calls for a whole frame. After that, three
  // edge repaints are followed by one whole repaint, when the counter reaches 4 and returns to 0.
  if (_paintedStep < 0 || ++_edgeFrames >= kWholeFrameEvery) {
    _edgeFrames = 0;
    update();
  } else {
    // Measured from the turn last painted, not from the previous tick, so the area also covers
    // ticks that led to no paint.
    update(RadarSweep::edgeArea(size(), _paintedTurn, turn));
  }
}

QList<DeviceMarker*> WifiRadarView::markers() const {
  // The order is that of the hash, not of the device list.
  return _markers.values();
}

QString WifiRadarView::networkLabel() const {
  // isVisible() is also false while the view or one of its parents is hidden, so the result is
  // then empty even if a text is set.
  return _label->isVisible() ? _label->text() : QString();
}

void WifiRadarView::resizeEvent(QResizeEvent*) {
  layoutFixed();
}

void WifiRadarView::layoutFixed() {
  _centre->move((width() - _centre->width()) / 2, (height() - _centre->height()) / 2);
  _label->setGeometry(0, height() / 2 + kLabelBelowMiddle, width(), _label->sizeHint().height());
  _rings->setGeometry(rect());
  _usb->move(width() - kWifiRadarViewEdge - _usb->width(),
             height() - kWifiRadarViewEdge - _usb->height());
  // Back to front: sweep (painted), centre symbol, label, rings, USB symbol, markers.
  _centre->raise();
  _label->raise();
  _rings->raise();
  _usb->raise();
  // Each marker at its kept place, moved in where the radar is smaller than that place needs.
  for (auto it = _markers.cbegin(); it != _markers.cend(); ++it) {
    DeviceMarker* m = it.value();
    m->adjustSize();
    const QPointF at =
        marker_position::fitInside(_places.value(it.key()), QSizeF(m->size()), QSizeF(size()));
    m->move(qRound(at.x()), qRound(at.y()));
    m->raise();
  }
}

void WifiRadarView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  paintEnterBackdrop(p, rect(), devicePixelRatioF());
  // The sweep: a circle 1.5 × the larger side, centred, turning once per period. The circle is
  // larger than the window's diagonal, so it covers every pixel of the view.
  const qreal turn = _sweep ? _sweep->currentValue() : 0;
  // Recorded at the paint itself, since Qt may merge several update requests into one paint event.
  _paintedStep = RadarSweep::stepOf(turn);
  _paintedTurn = turn;
  const QRect area = event->rect();
  p.setClipRegion(event->region());
  // The target is in logical pixels and the source in the image's device pixels: at a ratio of
  // 1.5, an area of 100 × 50 reads 150 × 75 pixels. Only this area of the cached frame is brought
  // up to date.
  p.drawImage(area, _sweepLayer.frame(size(), devicePixelRatioF(), turn, area),
              QRectF(QPointF(area.topLeft()) * devicePixelRatioF(),
                     QSizeF(area.size()) * devicePixelRatioF()));
}
