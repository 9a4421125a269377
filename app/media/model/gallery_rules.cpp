#include "media/model/gallery_rules.h"

#include <algorithm>
#include <cmath>

namespace gallery_rules {

int tileEdgeAfter(int edge, int steps) {
  const double scaled = std::clamp(edge, kMinTileEdge, kMaxTileEdge) * std::pow(kTileStep, steps);
  return std::clamp(int(std::lround(scaled)), kMinTileEdge, kMaxTileEdge);
}

int positionAfterArrow(int from, int count, int perLine, int dx, int dy) {
  if (count <= 0) return -1;
  if (from < 0 || from >= count) return 0;
  const int next = from + dx + dy * std::max(perLine, 1);
  if (next < 0) return dy != 0 ? from : 0;
  // Down from above the last line reaches the last item, as file managers do.
  if (next >= count) return count - 1;
  return next;
}

}  // namespace gallery_rules
