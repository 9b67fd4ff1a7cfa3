#pragma once

#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

// Where the banner's pages come from.
class TaskBannerDataSource {
public:
    virtual ~TaskBannerDataSource() = default;
    virtual int numberOfPages() = 0;
    virtual std::shared_ptr<platform::View> pageAtIndex(int index) = 0;
};

// An endless banner that shows one page at a time and turns to the next
// every scrollInterval seconds on the run loop's clock, from the last page
// back to the first, while its screen is shown.
class TaskBannerView : public platform::View {
public:
    explicit TaskBannerView(platform::Rect frame) : View(frame) { setClipsToBounds(true); }
    ~TaskBannerView() override;

    void setDataSource(std::weak_ptr<TaskBannerDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    void setScrollInterval(double seconds) { interval_ = seconds; }
    double scrollInterval() const { return interval_; }

    // Asks the data source again and shows the first page.
    void reloadData();
    void viewWillAppear();     // starts turning pages
    void viewDidDisappear();   // stops turning pages
    void showNextPage();

    int currentIndex() const { return index_; }
    int pageCount() const { return count_; }
    const std::shared_ptr<platform::View>& currentPage() const { return page_; }
    bool isScrolling() const { return timer_ != nullptr; }

private:
    void show(int index);

    std::weak_ptr<TaskBannerDataSource> dataSource_;
    double interval_ = 5;
    int index_ = 0;
    int count_ = 0;
    std::shared_ptr<platform::View> page_;
    std::shared_ptr<platform::Timer> timer_;
};
