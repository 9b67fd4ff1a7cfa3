/*
 * Keeps the page count and current page in range and lays the dots out as one centred row. A tap
 * moves one page, judged by where it falls against the current dot. Drawing and tap handling share
 * dotRect.
 */
#include "platform/ui/PageControl.h"

#include <algorithm>

#include "platform/ui/Painter.h"

namespace platform {

void PageControl::setNumberOfPages(int pages) {
    pages_ = std::max(0, pages);
    // Clamps the current page again for the new count: current 4 with pages set to 3 becomes 2,
    // and pages 0 gives 0.
    setCurrentPage(current_);
}

// The upper bound never drops below 0, so with no pages the clamp range stays valid.
void PageControl::setCurrentPage(int page) { current_ = std::clamp(page, 0, std::max(0, pages_ - 1)); }

Size PageControl::sizeForNumberOfPages(int pages) {
    if (pages <= 0) return {0, 37};
    return {pages * kDotSize + (pages - 1) * kDotSpacing, 37};
}

Rect PageControl::dotRect(int page) const {
    double rowWidth = sizeForNumberOfPages(pages_).width;
    // For example, 3 pages make a row 7*3 + 9*2 = 39 wide; in a width of 100, dot 0 starts at x
    // 30.5 and dot 1 at 46.5.
    double x = (bounds().width() - rowWidth) / 2 + page * (kDotSize + kDotSpacing);
    return Rect(x, (bounds().height() - kDotSize) / 2, kDotSize, kDotSize);
}

void PageControl::endTracking(Point local) {
    // Read before the base call, which ends the tracking.
    bool inside = isTracking() && isTouchInside(local);
    Control::endTracking(local);
    if (!inside || pages_ < 2) return;
    Rect dot = dotRect(current_);
    int next = current_;
    // On the dot itself, neither branch applies and nothing changes.
    if (local.x >= dot.maxX()) next = std::min(current_ + 1, pages_ - 1);
    else if (local.x < dot.minX()) next = std::max(current_ - 1, 0);
    if (next == current_) return;
    current_ = next;
    sendActions(ControlEvent::ValueChanged);
}

void PageControl::draw(Painter& painter) const {
    View::draw(painter);
    if (pages_ == 0 || (pages_ == 1 && hidesForSinglePage_)) return;
    for (int i = 0; i < pages_; ++i) painter.fillEllipse(dotRect(i), i == current_ ? currentTint_ : dotTint_);
}

}  // namespace platform
