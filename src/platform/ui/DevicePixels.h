#pragma once

#include <cmath>

namespace platform {

// The phone's screen has two device pixels to a point. A size taken from a
// measured text (a paragraph's height, a bubble's width) is rounded up to
// whole device pixels where it is taken, so the edges it draws and whatever
// is placed below or beside it start on a whole pixel as the rest of the
// screen does, instead of being drawn half into two pixel rows.
constexpr double kDevicePixelsPerPoint = 2;

inline double ceilToDevicePixels(double points) {
    // Sums of halves and quarters in doubles are not rounded up a pixel.
    return std::ceil(points * kDevicePixelsPerPoint - 1e-6) / kDevicePixelsPerPoint;
}

inline double roundToDevicePixels(double points) {
    return std::round(points * kDevicePixelsPerPoint) / kDevicePixelsPerPoint;
}

}  // namespace platform
