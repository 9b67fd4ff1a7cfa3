#pragma once

#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

// Where a view at rest lies against the device's pixel grid. A fill, a
// border or a hairline whose edge falls between two device pixels is drawn
// half into each: a half-point hairline turns into two faint rows or
// vanishes, a row's separator goes white. Only what comes to rest counts:
// a view that animates (or lies under one that does) is on its way.
struct PixelGridFinding {
    std::string view;  // class, its text if any, and its place in points
    std::string what;  // which edge or offset is off the grid
};

struct PixelGridReport {
    int checked = 0;  // shown, resting views on the screen that were looked at
    std::vector<PixelGridFinding> off;
};

// Looks at every shown view of root at rest as the renderer would draw it
// at this scale, and names each one that puts something off the grid: where
// a frame or a bounds origin brings in a fraction of a device pixel that
// its parent did not have, and a view that fills or outlines itself with a
// size that puts an edge off the grid. Exempt, because there it is meant:
// views with a rotating or scaling transform (the spinning ring, a zoom) and
// what lies under them, views wholly off the screen, and labels that draw
// nothing but their text (glyphs are placed at fractions of a pixel anyway).
PixelGridReport checkPixelGrid(const View& root, double scale);

}  // namespace platform
