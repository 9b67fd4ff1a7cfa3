#pragma once

#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

class BannerPagerView;

// Where the pager's pages come from and where its taps go.
class BannerPagerDataSource {
public:
    virtual ~BannerPagerDataSource() = default;
    virtual int numberOfPages(BannerPagerView& pager) = 0;
    // The view for the page (a new one or one kept for it), sized by the pager.
    virtual std::shared_ptr<platform::View> pageAtIndex(BannerPagerView& pager, int index) = 0;
    virtual void didClickPage(BannerPagerView& pager, int index) = 0;
};

// An endless, auto-advancing pager: after the last page comes the first. It
// moves on one page every interval (kInterval seconds unless set) on the run
// loop's clock, pauses while dragged and while its screen is away (the screen
// passes its appearance on), and restarts the interval when a drag ends or
// the screen comes back. A page control along the bottom shows the page and
// takes no touches; a tap reports the page on show. A pager that does not
// follow touches only turns by itself: no drag, no tap, no page control, and
// its pages get the touches.
class BannerPagerView : public platform::View, public platform::ScrollViewDelegate {
public:
    static constexpr double kInterval = 5;
    static constexpr double kPageControlHeight = 30;


    void setDataSource(std::weak_ptr<BannerPagerDataSource> source) { dataSource_ = std::move(source); }
    // Asks the data source again, keeping the page on show while it exists.
    void reloadData();
    // Asks the data source again and shows the first page.
    void reloadDataFromFirstPage();

    void setInterval(double seconds) { interval_ = seconds; }
    double interval() const { return interval_; }
    void setFollowsTouches(bool follows);

    void viewWillAppear();
    void viewDidDisappear();

    int currentPage() const { return current_; }
    int pageCount() const { return count_; }
    bool isAdvancing() const { return timer_ && timer_->isValid(); }
    // Moves to the next page now (what the timer does).
    void showNextPage();
    // The view of the page on show (nullptr when there are none).
    std::shared_ptr<platform::View> currentPageView() const { return currentView_; }
    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scroll_; }
    const std::shared_ptr<platform::PageControl>& pageControl() const { return pageControl_; }

    void scrollViewWillBeginDragging(platform::ScrollView&) override;
    void scrollViewDidEndDragging(platform::ScrollView&, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(platform::ScrollView&) override;

    BannerPagerView(platform::ConstructionKey, platform::Rect frame) : View(frame) {}
    ~BannerPagerView() override { stopTimer(); }

private:
    void didConstruct() override;
    void layoutPages();
    void settleAfterScroll();
    void startTimer();
    void stopTimer();

    std::weak_ptr<BannerPagerDataSource> dataSource_;
    std::shared_ptr<platform::ScrollView> scroll_;
    std::shared_ptr<platform::PageControl> pageControl_;
    std::shared_ptr<platform::Timer> timer_;
    std::shared_ptr<platform::GestureRecognizer> tap_;
    std::shared_ptr<platform::View> currentView_;
    double interval_ = kInterval;
    int count_ = 0;
    int current_ = 0;
    bool visible_ = false;
};
