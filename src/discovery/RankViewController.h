#pragma once

#include <memory>
#include <vector>

#include "common/HttpUtils.h"
#include "common/BannerPagerView.h"
#include "discovery/RankTableView.h"
#include "discovery/VLBanner.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

class Track;

class RankDelegate {
public:
    virtual ~RankDelegate() = default;
    virtual void showRankOptionsView(const std::shared_ptr<Track>& track) = 0;
};

// The earlier chart tab: every chart a table of its own, side by side in one
// horizontally paging view, each loading its songs when first shown, under a
// header with the banner pager and the current chart's title that collapses
// once the user pages.
class RankViewController : public platform::ViewController,
                           public platform::TableViewDataSource,
                           public platform::TableViewDelegate,
                           public RankTableViewDelegate,
                           public BannerPagerDataSource {
public:
    static constexpr const char* kBannerPlaceholder = "rank_banner_bg@2x.jpg";
    static constexpr const char* kChartListPath = "apptest/v1.php/new_ranking/get";
    static constexpr double kHeaderHeight = 220;
    static constexpr double kCollapsed = -124;
    static constexpr double kRowHeight = 72;
    static constexpr const char* kTitleTransitionKey = "push";
    static constexpr const char* kPageTransitionKey = "rotate";
    static constexpr double kTitleTransitionSeconds = 0.7;
    static constexpr double kPageTransitionSeconds = 0.3;
    static constexpr double kCollapseSeconds = 0.4;
    static constexpr double kHoldSeconds = 0.2;
    static constexpr double kTablesToTopSeconds = 0.1;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    ~RankViewController() override;

    std::weak_ptr<RankDelegate> delegate;
    std::vector<std::shared_ptr<VLBanner>> banners;

    const std::vector<std::shared_ptr<RankTableView>>& tables() const { return tables_; }
    int rankCurPage() const { return rankCurPage_; }
    const std::shared_ptr<platform::ScrollView>& chartScrollView() const { return scroll_; }
    const std::shared_ptr<platform::View>& header() const { return header_; }
    const std::shared_ptr<platform::Label>& chartTitleLabel() const { return titleLabel_; }
    const std::shared_ptr<platform::Label>& pageLabel() const { return pageLabel_; }
    const std::shared_ptr<BannerPagerView>& bannerPager() const { return pager_; }
    // While the screen itself moves the header or the tables, their offset
    // changes do not move the header.
    bool isAnimating() const { return isAnimating_; }
    // What the end of a horizontal scroll does: the chart at that offset becomes current.
    void showPageAtOffset(double x);
    void moreBtnClick(int tag);

    // Tables.
    int numberOfRows(platform::TableView&, int) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath path) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override { return kRowHeight; }
    void didSelectRow(platform::TableView&, platform::IndexPath path) override;
    void scrollViewDidEndDecelerating(platform::ScrollView& scroll) override;
    void tableviewShouldReloadData(RankTableView& table) override { table.reloadData(); }

    // Banners.
    int numberOfPages(BannerPagerView&) override { return int(banners.size()); }
    std::shared_ptr<platform::View> pageAtIndex(BannerPagerView&, int index) override;
    void didClickPage(BannerPagerView&, int index) override;

private:
    std::weak_ptr<RankViewController> weakSelf();
    void loadBanners();
    void loadCharts();
    void buildCharts(const nlohmann::json& list);
    std::shared_ptr<Track> trackAt(const RankTableView& table, int row, int sourceIndex) const;
    // The chart title's reveal from the right and the page label's flip,
    // each made once, on first use.
    std::shared_ptr<platform::Animation> titleTransition();
    std::shared_ptr<platform::Animation> pageTransition();
    // The header follows the vertical offset of the current chart.
    void chartDidScroll(RankTableView& table);
    void moveHeaderTo(double top, double seconds);

    std::shared_ptr<platform::ScrollView> scroll_;
    std::shared_ptr<platform::View> header_;
    std::shared_ptr<BannerPagerView> pager_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::Label> pageLabel_;
    std::shared_ptr<platform::Animation> titleTransition_;
    std::shared_ptr<platform::Animation> pageTransition_;
    std::vector<std::shared_ptr<RankTableView>> tables_;
    std::vector<std::shared_ptr<platform::ObserverToken>> offsetObservers_;
    int rankCurPage_ = 0;
    bool isAnimating_ = false;
    HttpUtils::Handle bannerOperation_;
    HttpUtils::Handle chartOperation_;
};
