#pragma once

#include "util/auto_stretch.h"

#include <QImage>

// The auto-stretch (util/auto_stretch.h) of a QImage: the statistics of its red, green and blue
// channels (a grid of samples for large pictures), one linked set of parameters, then a table
// per 8-bit value. Pure and thread-safe: thumbnails, the preview and the detail page stretch on
// workers.
namespace thumbnail {

// The stretch parameters of `image` (identity for a null image or a bright picture).
auto_stretch::Params stretchParamsOf(const QImage& image);
// `image` stretched (as RGB32, alpha kept), or `image` itself when the stretch changes nothing.
QImage autoStretched(const QImage& image);

}  // namespace thumbnail
