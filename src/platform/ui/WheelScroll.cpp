/*
 * Moves the innermost scroll view under the pointer by a wheel delta. The hit view and then each
 * superview are checked in turn, and the first scroll view that is enabled, not being dragged and
 * has room in an axis the delta uses takes the whole delta, clamped to its range.
 */
#include "platform/ui/WheelScroll.h"

#include <cmath>

#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// Whether the content can move in an axis that the wheel turns.
bool canMove(const ScrollView& scroll, Point delta) {
    if (!scroll.isScrollEnabled() || scroll.isDragging()) return false;
    Point lo = scroll.minimumContentOffset(), hi = scroll.maximumContentOffset();
    return (delta.y != 0 && hi.y > lo.y) || (delta.x != 0 && hi.x > lo.x);
}

}  // namespace

bool scrollByWheel(Window& window, Point at, Point delta) {
    if (delta.x == 0 && delta.y == 0) return false;
    window.layoutTree();
    for (auto view = window.hitTest(at); view; view = view->superview()) {
        auto scroll = std::dynamic_pointer_cast<ScrollView>(view);
        if (!scroll || !canMove(*scroll, delta)) continue;
        Point from = scroll->contentOffset();
        Point to = scroll->clampedOffset({from.x + delta.x, from.y + delta.y});
        // A view with room that is already at the edge the delta pushes against ends the search,
        // so outer scroll views are not moved instead.
        if (std::fabs(to.x - from.x) < 1e-9 && std::fabs(to.y - from.y) < 1e-9) return false;
        scroll->setContentOffset(to, false);
        return true;
    }
    return false;
}

}  // namespace platform
