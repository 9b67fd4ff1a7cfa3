#pragma once

#include "platform/ui/Geometry.h"

namespace platform {

// Space kept free inside a rectangle's edges (scroll view content insets,
// button content, title and image insets, cell separators).
struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
    Rect inset(Rect r) const {
        return Rect(r.minX() + left, r.minY() + top, r.width() - left - right, r.height() - top - bottom);
    }
};

}  // namespace platform
