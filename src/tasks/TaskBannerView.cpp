/*
 * Shows one page at a time from a weakly held data source and advances it on a repeating timer
 * that runs from viewWillAppear until viewDidDisappear.
 */
#include "tasks/TaskBannerView.h"

TaskBannerView::~TaskBannerView() {
    if (timer_) timer_->invalidate();
}

void TaskBannerView::reloadData() {
    auto source = dataSource_.lock();
    count_ = source ? std::max(0, source->numberOfPages()) : 0;
    show(0);
}

void TaskBannerView::show(int index) {
    if (page_) page_->removeFromSuperview();
    page_.reset();
    index_ = 0;
    auto source = dataSource_.lock();
    if (!source || count_ == 0) return;
    // Wraps past the last page: with 3 pages, showNextPage from index 2 calls show(3), which lands
    // on 0.
    index_ = index % count_;
    page_ = source->pageAtIndex(index_);
    if (page_) addSubview(page_);
}

void TaskBannerView::showNextPage() {
    if (count_ > 0) show(index_ + 1);
}

void TaskBannerView::viewWillAppear() {
    if (timer_) return;
    // The timer holds only a weak pointer, so it never keeps the banner alive; the banner must be
    // owned by a shared_ptr.
    std::weak_ptr<TaskBannerView> weak = std::static_pointer_cast<TaskBannerView>(shared_from_this());
    timer_ = platform::Timer::scheduled(interval_, true, [weak](const auto&) {
        if (auto banner = weak.lock()) banner->showNextPage();
    });
}

void TaskBannerView::viewDidDisappear() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}
