/*
 * Places markers by drawing each axis on its own until isValid accepts the number, and shifts a
 * drawn place into the actual view with fitInside.
 */
#include "enter/model/marker_position.h"

#include <algorithm>

namespace marker_position {

// On an axis of 1000 the valid values are 150 to 360 and 640 to 850, ends included. Below a length
// of 580 nothing is valid.
bool isValid(double v, double axisLength) {
  if (v < kEdge || v > axisLength - kEdge) return false;
  const double middle = axisLength / 2;
  return !(v > middle - kCentreBand && v < middle + kCentreBand);
}

namespace {
double draw(double axis, const std::function<double()>& uniform01) {
  // A guard against a window smaller than the layout allows; never reached at the minimum size.
  constexpr int kMaxTries = 100000;
  double v = 0;
  for (int i = 0; i < kMaxTries; ++i) {
    v = uniform01() * axis;
    if (isValid(v, axis)) break;
  }
  return v;
}
}  // namespace

QPointF place(QSizeF window, const std::function<double()>& uniform01) {
  const double w = window.width() - kReduce;
  const double h = window.height() - kReduce;
  const double left = draw(w, uniform01);
  const double top = draw(h, uniform01);
  return {left, top};
}

QPointF fitInside(QPointF at, QSizeF marker, QSizeF view) {
  const auto clampAxis = [](double v, double size, double length) {
    // The outer max wins when the marker is larger than the view and length - size is negative.
    return std::max(0.0, std::min(v, length - size));
  };
  return {clampAxis(at.x(), marker.width(), view.width()),
          clampAxis(at.y(), marker.height(), view.height())};
}

}  // namespace marker_position
