#pragma once

// The rules of the galleries' grid: the size of its tiles (Ctrl+wheel, Ctrl+plus/minus, the
// slider) and where an arrow key moves the selection.
namespace gallery_rules {

inline constexpr int kMinTileEdge = 96;
inline constexpr int kMaxTileEdge = 320;
inline constexpr int kDefaultTileEdge = 160;
inline constexpr double kTileStep = 1.25;

// The thumbnail edge after `steps` zoom steps (positive: larger) of 1.25 times each, rounded,
// within kMinTileEdge..kMaxTileEdge. An edge outside the bounds is brought inside first.
int tileEdgeAfter(int edge, int steps);

// The position an arrow moves to from `from` in a grid of `count` items, `perLine` a line:
// `dx` −1/+1 along the line (wrapping to the line before or after), `dy` −1/+1 a line up or
// down, staying on the first or last item at the ends. Nothing selected (`from` < 0): the first
// item. −1 when the grid is empty.
int positionAfterArrow(int from, int count, int perLine, int dx, int dy);

}  // namespace gallery_rules
