#include "enter/view/radar_sweep.h"

#include <QColor>
#include <QPolygonF>

#include <cmath>
#include <numbers>

namespace {
QRgb mix(QRgb a, QRgb b, qreal f) {
  const auto lerp = [f](int x, int y) { return qRound(x + (y - x) * f); };
  return qRgba(lerp(qRed(a), qRed(b)), lerp(qGreen(a), qGreen(b)), lerp(qBlue(a), qBlue(b)),
               lerp(qAlpha(a), qAlpha(b)));
}
}  // namespace

QRgb RadarSweep::colourAt(qreal position) {
  const QRgb edge = 0x1DF8FBF4u, middle = 0x05FCFEFBu, end = 0x00FFFFFFu;
  position = position - std::floor(position);
  const QRgb c =
      position < 0.5 ? mix(edge, middle, position / 0.5) : mix(middle, end, (position - 0.5) / 0.5);
  return qPremultiply(c);
}

int RadarSweep::stepOf(qreal turn) {
  const qreal t = turn - std::floor(turn);
  return static_cast<int>(t * kSteps) % kSteps;
}

void RadarSweep::buildAngles(QSize pixels) {
  _angles = QImage(pixels, QImage::Format_Grayscale8);
  const double cx = pixels.width() / 2.0, cy = pixels.height() / 2.0;
  for (int y = 0; y < pixels.height(); ++y) {
    uchar* row = _angles.scanLine(y);
    for (int x = 0; x < pixels.width(); ++x) {
      // Counter-clockwise on screen from three o'clock, in turns.
      double a = std::atan2(cy - (y + 0.5), (x + 0.5) - cx) / (2 * std::numbers::pi);
      if (a < 0) a += 1;
      row[x] = static_cast<uchar>(static_cast<int>(a * kSteps) % kSteps);
    }
  }
}

QRect RadarSweep::edgeArea(QSize size, qreal fromTurn, qreal toTurn) {
  const QRect all(QPoint(0, 0), size);
  const int from = stepOf(fromTurn);
  const int moved = (stepOf(toTurn) - from + kSteps) % kSteps;
  if (moved > kSteps / 4) return all;
  // The edge of step s lies at the angle step -s (counter-clockwise), so it moves clockwise; the
  // wedge it swept runs from the new edge to the old one, a step wider on either side.
  const QPointF centre(size.width() / 2.0, size.height() / 2.0);
  const qreal radius = std::hypot(size.width(), size.height()) / 2 + 2;
  QPolygonF wedge{centre};
  for (int k = -1; k <= moved + 1; ++k) {
    const qreal angle = 2 * std::numbers::pi * qreal(-(from + k)) / kSteps;
    wedge << centre + QPointF(std::cos(angle), -std::sin(angle)) * radius;
  }
  return wedge.boundingRect().toAlignedRect().adjusted(-2, -2, 2, 2) & all;
}

const QImage& RadarSweep::frame(QSize size, qreal devicePixelRatio, qreal turn, QRect area) {
  const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
  if (size != _size || !qFuzzyCompare(devicePixelRatio, _dpr)) {
    _size = size;
    _dpr = devicePixelRatio;
    buildAngles(pixels);
    _frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    _frame.setDevicePixelRatio(devicePixelRatio);
    area = {};  // a new frame is drawn whole
  }
  const QRect all(QPoint(0, 0), pixels);
  const QRect todo = area.isEmpty() ? all
                                    : QRectF(QPointF(area.topLeft()) * devicePixelRatio,
                                             QSizeF(area.size()) * devicePixelRatio)
                                              .toAlignedRect() &
                                          all;
  if (todo.isEmpty()) return _frame;
  // A pixel at angle a (counter-clockwise) is (a + turn) of a turn behind the edge, which so
  // moves clockwise as the turn grows.
  const int step = stepOf(turn);
  for (int i = 0; i < kSteps; ++i)
    _table[static_cast<size_t>(i)] = colourAt(qreal((i + step) % kSteps) / kSteps);
  for (int y = todo.top(); y <= todo.bottom(); ++y) {
    const uchar* in = _angles.constScanLine(y);
    auto* out = reinterpret_cast<QRgb*>(_frame.scanLine(y));
    for (int x = todo.left(); x <= todo.right(); ++x) out[x] = _table[in[x]];
  }
  return _frame;
}
