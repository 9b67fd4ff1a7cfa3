#pragma once

#include <memory>
#include <vector>

#include "common/HttpUtils.h"
#include "common/BannerPagerView.h"
#include "discovery/VLBanner.h"
#include "discovery/VLRankTag.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

// The chart tab: promoted songs and pages in an auto-scrolling banner pager
// under its own title bar, and below it the charts the service offers now.
// The chart list is asked for each time the tab comes into view; the banners
// until one answer has brought at least one.
class VLRankingViewController : public platform::ViewController,
                                public platform::TableViewDataSource,
                                public platform::TableViewDelegate,
                                public BannerPagerDataSource {
public:
    static constexpr const char* kBannerPath = "apptest/v1.php/banner/get";
    static constexpr const char* kChartListPath = "apptest/v3.php/new_ranking_2/get";
    static constexpr const char* kBannerBackground = "rank_banner_bg@2x.jpg";
    static constexpr const char* kBannerSource = "src_rank_banner";
    static constexpr double kTitleBarHeight = 64;
    static constexpr double kTabBarHeight = 48;
    static constexpr double kBannerHeight = 124;
    static constexpr double kHeaderHeight = 32;

    VLRankingViewController() = default;
    ~VLRankingViewController() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void loadBannerData();
    void loadRankData();
    static std::vector<std::shared_ptr<VLBanner>> parseBannerData(const std::string& bytes);
    static std::vector<std::shared_ptr<VLRankTag>> parseRankTagData(const std::string& bytes);

    const std::vector<std::shared_ptr<VLBanner>>& banners() const { return banners_; }
    const std::vector<std::shared_ptr<VLRankTag>>& rankTags() const { return rankTags_; }
    const std::shared_ptr<platform::View>& contentView() const { return contentView_; }
    const std::shared_ptr<BannerPagerView>& bannerScrollView() const { return bannerScrollView_; }
    const std::shared_ptr<platform::TableView>& rankTagTableView() const { return rankTagTableView_; }

    // Banner pager.
    int numberOfPages(BannerPagerView&) override;
    std::shared_ptr<platform::View> pageAtIndex(BannerPagerView&, int index) override;
    void didClickPage(BannerPagerView&, int index) override;

    // Chart table.
    int numberOfRows(platform::TableView&, int) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath path) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override;
    std::optional<double> heightForHeader(platform::TableView&, int) override;
    std::shared_ptr<platform::View> viewForHeader(platform::TableView&, int) override;
    void didSelectRow(platform::TableView&, platform::IndexPath path) override;

private:
    std::weak_ptr<VLRankingViewController> weakSelf();
    void addNavigationView(platform::View& root);
    void addBannerView();
    void addRankTagView();
    void showError(const platform::Error& error);
    // Says that an answer could not be read; the lists keep what they hold.
    void showUnreadable();

    std::shared_ptr<platform::View> contentView_;
    std::vector<std::shared_ptr<VLBanner>> banners_;
    std::shared_ptr<BannerPagerView> bannerScrollView_;
    HttpUtils::Handle bannerOperation_;
    std::vector<std::shared_ptr<VLRankTag>> rankTags_;
    std::shared_ptr<platform::TableView> rankTagTableView_;
    HttpUtils::Handle rankTagOperation_;
};
