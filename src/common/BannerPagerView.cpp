/*
 * Builds and drives the endless banner pager. didConstruct makes a paging scroll view, a tap
 * recognizer and a page control; layoutPages rebuilds at most three page slots around current_
 * from the data source whenever the page changes. A page changes either from the repeating timer
 * (showNextPage) or when a drag ends, where settleAfterScroll reads which slot the scroll stopped
 * on and recentres. The timer and the tap capture weak pointers, so neither keeps the pager alive.
 * didConstruct must run before anything else, since every other method uses scroll_, tap_ and
 * pageControl_.
 */
#include "common/BannerPagerView.h"

#include "platform/ui/TapGestureRecognizer.h"

void BannerPagerView::didConstruct() {
    const auto size = bounds().size;
    scroll_ = std::make_shared<platform::ScrollView>(platform::Rect(0, 0, size.width, size.height));
    scroll_->setPagingEnabled(true);
    scroll_->setShowsHorizontalScrollIndicator(false);
    scroll_->setShowsVerticalScrollIndicator(false);
    scroll_->setScrollsToTop(false);
    // shared_from_this needs the pager to be owned by a shared_ptr already, which is why this
    // setup runs here and not in the constructor.
    scroll_->setDelegate(std::weak_ptr<platform::ScrollViewDelegate>(
        std::static_pointer_cast<BannerPagerView>(shared_from_this())));
    addSubview(scroll_);
    std::weak_ptr<BannerPagerView> weak = std::static_pointer_cast<BannerPagerView>(shared_from_this());
    tap_ = std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
        auto self = weak.lock();
        // With no pages a tap reports nothing.
        if (!self || self->count_ == 0) return;
        if (auto source = self->dataSource_.lock()) source->didClickPage(*self, self->current_);
    });
    scroll_->addGestureRecognizer(tap_);
    pageControl_ = std::make_shared<platform::PageControl>(
        platform::Rect(0, size.height - kPageControlHeight, size.width, kPageControlHeight));
    pageControl_->setUserInteractionEnabled(false);
    pageControl_->setHidesForSinglePage(true);
    addSubview(pageControl_);
}

void BannerPagerView::setFollowsTouches(bool follows) {
    scroll_->setScrollEnabled(follows);
    tap_->setEnabled(follows);
    pageControl_->setHidden(!follows);
}

void BannerPagerView::reloadDataFromFirstPage() {
    current_ = 0;
    reloadData();
}

void BannerPagerView::reloadData() {
    auto source = dataSource_.lock();
    // A negative count from the data source counts as zero, and so does a missing data source.
    count_ = source ? std::max(0, source->numberOfPages(*this)) : 0;
    // The page on show is kept while it still exists; for example, page 4 after the count drops to
    // 3 falls back to page 0.
    if (current_ >= count_) current_ = 0;
    pageControl_->setNumberOfPages(count_);
    layoutPages();
}

// Three slots (previous, current, next) with the current one in the middle,
// so a drag either way finds a page and the row never ends.
void BannerPagerView::layoutPages() {
    // Walks a copy of the subviews, because removeFromSuperview changes the list being walked.
    for (const auto& sub : std::vector<std::shared_ptr<platform::View>>(scroll_->subviews())) sub->removeFromSuperview();
    currentView_.reset();
    const double w = bounds().width(), h = bounds().height();
    auto source = dataSource_.lock();
    if (!source || count_ == 0) {
        scroll_->setContentSize({w, h});
        scroll_->setContentOffset({0, 0});
        return;
    }
    if (count_ == 1) {
        currentView_ = source->pageAtIndex(*this, 0);
        if (currentView_) {
            currentView_->setFrame({0, 0, w, h});
            scroll_->addSubview(currentView_);
        }
        scroll_->setContentSize({w, h});
        scroll_->setContentOffset({0, 0});
    } else {
        for (int slot = -1; slot <= 1; ++slot) {
            // Wraps the neighbours around the ends: with 5 pages and current 0, slot -1 gives ((-1
            // % 5) + 5) % 5 = 4, the last page.
            const int index = ((current_ + slot) % count_ + count_) % count_;
            auto page = source->pageAtIndex(*this, index);
            if (!page) continue;
            page->setFrame({(slot + 1) * w, 0, w, h});
            scroll_->addSubview(page);
            if (slot == 0) currentView_ = page;
        }
        scroll_->setContentSize({3 * w, h});
        // Starting on the middle slot leaves one page to drag to on either side.
        scroll_->setContentOffset({w, 0});
    }
    pageControl_->setCurrentPage(current_);
}

void BannerPagerView::showNextPage() {
    if (count_ < 2) return;
    current_ = (current_ + 1) % count_;
    layoutPages();
}

void BannerPagerView::settleAfterScroll() {
    if (count_ < 2) return;
    const double w = bounds().width();
    // Rounds the offset to the nearest slot and makes it relative to the middle one: an offset of
    // 2w gives 1 (next), w gives 0, and 0 gives -1 (previous).
    const int slot = int(scroll_->contentOffset().x / w + 0.5) - 1;
    current_ = ((current_ + slot) % count_ + count_) % count_;
    // Relaying out recentres on the middle slot, so the next drag again has a page on both sides.
    layoutPages();
}

void BannerPagerView::viewWillAppear() {
    visible_ = true;
    startTimer();
}

void BannerPagerView::viewDidDisappear() {
    visible_ = false;
    stopTimer();
}

void BannerPagerView::scrollViewWillBeginDragging(platform::ScrollView&) { stopTimer(); }

void BannerPagerView::scrollViewDidEndDragging(platform::ScrollView&, bool) {
    settleAfterScroll();
    // A drag that ends while the screen is away leaves the timer stopped.
    if (visible_) startTimer();
}

void BannerPagerView::scrollViewDidEndDecelerating(platform::ScrollView&) { settleAfterScroll(); }

void BannerPagerView::startTimer() {
    // Stopping first means a second start never leaves two timers running.
    stopTimer();
    std::weak_ptr<BannerPagerView> weak = std::static_pointer_cast<BannerPagerView>(shared_from_this());
    timer_ = platform::Timer::scheduled(interval_, true, [weak](const std::shared_ptr<platform::Timer>& timer) {
        auto self = weak.lock();
        // The pager is gone, so the repeating timer ends itself.
        if (!self) {
            timer->invalidate();
            return;
        }
        self->showNextPage();
    });
}

void BannerPagerView::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}
