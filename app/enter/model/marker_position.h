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

// Where a marker of `marker` size drawn at `at` is shown in a radar of `view` size: moved in
// just enough to lie wholly inside (a place drawn for a larger window, or a window smaller than
// the rule allows, would put the marker or its name outside). A marker larger than the radar
// keeps its top left at 0.
QPointF fitInside(QPointF at, QSizeF marker, QSizeF view);

}  // namespace marker_position
