#pragma once

#include <QPointF>
#include <QSizeF>

#include <functional>

// Where a found telescope's marker goes on the radar screen. The usable area is the window less
// 50 px on each axis; on an axis of that length L a coordinate v is valid when it keeps 150 px
// from both ends and stays out of the band 140 px either side of the middle (the centre symbol's
// half, 40 px, plus 100 px).
namespace marker_position {

constexpr double kReduce = 50;
constexpr double kEdge = 150;
constexpr double kCentreBand = 140;

bool isValid(double v, double axisLength);

// Draws left, then top, each uniformly in [0, axis) until valid. `uniform01` returns numbers in
// [0, 1). The minimum window size guarantees valid values on both axes; on a window too small
// for any, the draw gives up after many tries and returns the last value.
QPointF place(QSizeF window, const std::function<double()>& uniform01);

}  // namespace marker_position
