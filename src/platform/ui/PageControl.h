#pragma once

#include "platform/ui/Control.h"

namespace platform {

class Painter;

// A row of page dots. A tap right of the current dot moves one page on, left
// of it one page back, and sends ValueChanged.
class PageControl : public Control {
public:
    using Control::Control;
    static constexpr double kDotSize = 7;
    static constexpr double kDotSpacing = 9;

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return current_; }
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool h) { hidesForSinglePage_ = h; }
    Color pageIndicatorTintColor() const { return dotTint_; }
    void setPageIndicatorTintColor(Color c) { dotTint_ = c; }
    Color currentPageIndicatorTintColor() const { return currentTint_; }
    void setCurrentPageIndicatorTintColor(Color c) { currentTint_ = c; }

    static Size sizeForNumberOfPages(int pages);
    Rect dotRect(int page) const;

    void endTracking(Point local) override;
    void draw(Painter& painter) const override;

private:
    int pages_ = 0;
    int current_ = 0;
    bool hidesForSinglePage_ = false;
    Color dotTint_ = Color::gray(1, 0.35);
    Color currentTint_ = Color::white();
};

}  // namespace platform
