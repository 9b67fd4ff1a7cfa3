#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/ScrollView.h"

// A horizontal pager of equal pages, the current one centred, the others
// faded to alpha 0.5 and shrunk to 0.85 by their distance from the centre.
// A drag settles on the nearest page; a tap on a page reports it.
class CoverFlowView : public platform::View, public platform::ScrollViewDelegate {
public:
    static constexpr double kSideAlpha = 0.5;
    static constexpr double kSideScale = 0.85;


    // The pages, left to right; replaces what was shown and returns to page 0.
    void setPages(std::vector<std::shared_ptr<platform::View>> pages);
    const std::vector<std::shared_ptr<platform::View>>& pages() const { return pages_; }
    long currentPage() const { return current_; }
    void scrollToPage(long page, bool animated);

    std::function<void(long page)> onPageChanged;
    std::function<void(long page)> onPageTapped;

    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scroll_; }

    void scrollViewDidScroll(platform::ScrollView&) override;
    void scrollViewDidEndDragging(platform::ScrollView&, bool willDecelerate) override;

    CoverFlowView(platform::ConstructionKey, platform::Rect frame, platform::Size pageSize);

private:
    void didConstruct() override;
    void layoutPages();
    void settle();

    platform::Size pageSize_;
    std::shared_ptr<platform::ScrollView> scroll_;
    std::vector<std::shared_ptr<platform::View>> pages_;
    long current_ = -1;
};
