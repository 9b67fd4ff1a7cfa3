/*
 * Places equal pages side by side in a scroll view whose content is padded on both sides by half
 * the spare width. With that padding, the offset x divided by the page width is the fractional
 * page under the centre. layoutPages turns this position into each page's scale and alpha and
 * reports changes of the rounded page. Scroll callbacks, setPages and scrollToPage all end by
 * calling it. didConstruct makes the view its scroll view's delegate through a weak pointer.
 */
#include "screens/home/CoverFlowView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/TapGestureRecognizer.h"

void CoverFlowView::didConstruct() {
    scroll_->setDelegate(std::weak_ptr<platform::ScrollViewDelegate>(
        std::static_pointer_cast<CoverFlowView>(shared_from_this())));
    addSubview(scroll_);
}

CoverFlowView::CoverFlowView(platform::ConstructionKey, platform::Rect frame, platform::Size pageSize)
    : View(frame), pageSize_(pageSize) {
    scroll_ = std::make_shared<platform::ScrollView>(platform::Rect(0, 0, frame.width(), frame.height()));
    scroll_->setShowsHorizontalScrollIndicator(false);
    scroll_->setShowsVerticalScrollIndicator(false);
}

void CoverFlowView::setPages(std::vector<std::shared_ptr<platform::View>> pages) {
    // The old pages are taken out of the scroll view before the new ones are laid out.
    for (const auto& page : pages_) page->removeFromSuperview();
    pages_ = std::move(pages);
    // Example: with bounds 320 wide and pages 238 wide, the inset is 41. The content is 82 + 238·n
    // wide, and page i sits at x = 41 + 238i, so an offset of 238i centres page i.
    const double inset = (bounds().width() - pageSize_.width) / 2;
    scroll_->setContentSize({inset * 2 + pageSize_.width * double(pages_.size()), bounds().height()});
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        auto page = pages_[i];
        page->setFrame({inset + pageSize_.width * double(i), (bounds().height() - pageSize_.height) / 2,
                        pageSize_.width, pageSize_.height});
        scroll_->addSubview(page);
        // A tap on a page reports it; the index is looked up at tap time so
        // a new set of pages never reports a stale one.
        auto tap = std::make_shared<platform::TapGestureRecognizer>();
        std::weak_ptr<CoverFlowView> weak = std::static_pointer_cast<CoverFlowView>(shared_from_this());
        std::weak_ptr<platform::View> weakPage = page;
        tap->addAction([weak, weakPage](platform::GestureRecognizer&) {
            auto self = weak.lock();
            auto tapped = weakPage.lock();
            if (!self || !tapped) return;
            auto found = std::find(self->pages_.begin(), self->pages_.end(), tapped);
            if (found != self->pages_.end() && self->onPageTapped) self->onPageTapped(found - self->pages_.begin());
        });
        page->addGestureRecognizer(tap);
    }
    // current_ is reset to -1, so the layoutPages call below reports page 0 as a change even when
    // page 0 was current before. With no pages, nothing is reported.
    current_ = -1;
    scroll_->setContentOffset({0, 0}, false);
    layoutPages();
}

void CoverFlowView::scrollToPage(long page, bool animated) {
    if (pages_.empty()) return;
    // An out-of-range request goes to the nearest end; for example, page 7 with 3 pages becomes
    // page 2.
    page = std::clamp<long>(page, 0, long(pages_.size()) - 1);
    scroll_->setContentOffset({pageSize_.width * double(page), 0}, animated);
    // The layout is refreshed at once, not only when the scroll view later reports the scroll.
    layoutPages();
}

void CoverFlowView::scrollViewDidScroll(platform::ScrollView&) { layoutPages(); }

void CoverFlowView::scrollViewDidEndDragging(platform::ScrollView&, bool) { settle(); }

void CoverFlowView::settle() {
    if (pages_.empty()) return;
    // Example: an offset of 300 with 238-point pages gives 1.26, which rounds to page 1, and the
    // view animates there.
    scrollToPage(long(std::lround(scroll_->contentOffset().x / pageSize_.width)), true);
}

void CoverFlowView::layoutPages() {
    const double position = scroll_->contentOffset().x / pageSize_.width;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        // The distance is capped at 1, so every page beyond the immediate neighbours gets the side
        // values. Distance 0 gives scale 1 and alpha 1; 0.5 gives 0.925 and 0.75; 1 or more gives
        // 0.85 and 0.5.
        double distance = std::min(1.0, std::fabs(double(i) - position));
        double scale = 1 - (1 - kSideScale) * distance;
        pages_[i]->setTransform(platform::AffineTransform::scale(scale, scale));
        pages_[i]->setAlpha(1 - (1 - kSideAlpha) * distance);
    }
    if (pages_.empty()) return;
    // onPageChanged fires only when the rounded page differs from current_, so small scrolls
    // within one page do not repeat it.
    long page = std::clamp<long>(long(std::lround(position)), 0, long(pages_.size()) - 1);
    if (page != current_) {
        current_ = page;
        if (onPageChanged) onPageChanged(page);
    }
}
