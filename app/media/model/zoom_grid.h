#pragma once

#include <QtGlobal>

// The zoom steps of the picture detail page, on a grid of 0.5 between 1.0 and 5.0, and the page
// left after a delete.
namespace zoom_grid {

inline constexpr double kMinScale = 1.0;
inline constexpr double kMaxScale = 5.0;

// The largest grid value up to x + 0.5 (at most 5.0), and never below 1.5.
double zoomIn(double x);
// The smallest grid value from x − 0.5 on (at least 1.0); 1.0 when it would pass 6.0.
double zoomOut(double x);

// The page to show after the picture at `deletedPosition` was deleted and `newCount` pictures
// are left: the same position, limited to the last one; 0 for an empty list or an unknown
// position.
qsizetype indexAfterDelete(qsizetype deletedPosition, qsizetype newCount);

}  // namespace zoom_grid
