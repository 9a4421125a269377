#include "media/model/zoom_grid.h"

#include <algorithm>
#include <cmath>

namespace zoom_grid {

namespace {
// Scales come from sliders and gestures: a value a hair off the grid counts as on it.
constexpr double kEps = 1e-9;
}  // namespace

double zoomIn(double x) {
  const double candidate = std::min(kMaxScale, std::floor((x + 0.5) * 2 + kEps) / 2);
  return candidate < 1.5 ? 1.5 : candidate;
}

double zoomOut(double x) {
  const double candidate = std::max(kMinScale, std::ceil((x - 0.5) * 2 - kEps) / 2);
  return candidate > 6.0 ? kMinScale : candidate;
}

qsizetype indexAfterDelete(qsizetype deletedPosition, qsizetype newCount) {
  if (newCount <= 0 || deletedPosition < 0) return 0;
  return std::min(deletedPosition, newCount - 1);
}

}  // namespace zoom_grid
