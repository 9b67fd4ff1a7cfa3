#pragma once

#include <string_view>

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

// A PNG decoded row by row straight into a picture of width x height
// pixels (each of its pixels the mean of the source pixels it covers), so
// a large PNG shown smaller never holds its full size in memory: only one
// source row and one row of sums. For a PNG whose header was already judged
// within the pixel budget. nullptr for bytes libpng cannot read, a PNG cut
// short, an interlaced PNG (its rows come in several passes; the whole-
// picture decoder reads those) or a size larger than the PNG's own.
// The caller owns the returned surface (premultiplied ARGB32).
cairo_surface_t* decodePngScaled(std::string_view bytes, int width, int height);

}  // namespace platform
