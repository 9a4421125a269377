#pragma once

#include <QImage>
#include <QRect>

#include <array>

// The radar's turning light: a circle centred on the view and larger than it, filled with a sweep
// gradient (0x1DF8FBF4 at the leading edge, through 0x05FCFEFB half a turn behind it, to
// transparent a full turn behind). Drawn without a per-pixel angle computation per frame: each
// pixel's angle around the centre is worked out once per size (one of 256 steps, so the sweep
// moves in steps of 1.4°), and a frame is a look-up of those steps in a 256-entry colour table
// turned by the sweep's position.
//
// Between two frames the picture changes a lot only where the leading edge passed (transparent
// becomes the brightest colour); everywhere else a pixel moves by at most a level of alpha.
// `edgeArea` gives that part, so a view can repaint it alone on most frames.
class RadarSweep {
 public:
  static constexpr int kSteps = 256;

  // The gradient's premultiplied colour at `position` in [0, 1) of the turn behind the edge.
  static QRgb colourAt(qreal position);
  // The step (0..kSteps-1) a turn falls on.
  static int stepOf(qreal turn);
  // The rectangle (logical pixels of a view of `size`) holding every pixel the leading edge
  // passed when the sweep moved from `fromTurn` to `toTurn`, a step more on either side. The
  // whole view for a move of more than a quarter turn.
  static QRect edgeArea(QSize size, qreal fromTurn, qreal toTurn);

  // The frame for a view of `size` logical pixels at `devicePixelRatio`, with the leading edge at
  // `turn` (0..1, clockwise from three o'clock), brought up to date inside `area` (logical
  // pixels; the whole view when empty). Pixels outside `area` keep what they were.
  const QImage& frame(QSize size, qreal devicePixelRatio, qreal turn, QRect area = {});

 private:
  void buildAngles(QSize pixels);

  QImage _angles;  // one byte per device pixel: its angle step around the centre
  QImage _frame;
  QSize _size;
  qreal _dpr = 0;
  std::array<QRgb, kSteps> _table{};
};
