#pragma once

#include <memory>
#include <vector>

#include "common/HttpUtils.h"
#include "common/VLMoreMenu.h"
#include "discovery/DiscoveryServices.h"
#include "discovery/VLRank.h"
#include "discovery/VLRankTag.h"
#include "platform/ui/TableView.h"
#include "kit/BaseViewController.h"

class DownloadFailureNotice;
class TrackList;

// One chart: its name in the bar, a hint band with its icon and description,
// and its ranked songs or artists. A song opens the song screen on the whole
// chart; a song's more button offers download, share, artist page, similar
// songs and music videos; an artist opens the artist page.
class VLRanking2ViewController : public BaseViewController,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate,
                                 public VLMoreMenuDelegate,
                                 public DiscoveryShareListener {
public:
    static constexpr double kHintHeight = 60;
    static constexpr double kTableTop = 124;

    static std::shared_ptr<VLRanking2ViewController> initWithRankTag(std::shared_ptr<VLRankTag> tag);
    explicit VLRanking2ViewController(std::shared_ptr<VLRankTag> tag);
    ~VLRanking2ViewController() override;

    void loadView() override;
    void viewDidLoad() override;

    void loadRankData();
    static std::vector<std::shared_ptr<VLRank>> parseRankData(const std::string& bytes);
    // The chart's songs as tracks with the chart's source, starting at index.
    std::shared_ptr<TrackList> buildTrackList(const std::vector<std::shared_ptr<VLRank>>& ranks, long index) const;
    void onMoreButtonClicked(int tag);

    const std::shared_ptr<VLRankTag>& rankTag() const { return rankTag_; }
    const std::vector<std::shared_ptr<VLRank>>& ranks() const { return ranks_; }
    const std::shared_ptr<platform::TableView>& rankTableView() const { return rankTableView_; }
    const std::shared_ptr<VLMoreMenu>& moreMenu() const { return moreMenu_; }
    const std::shared_ptr<VLRank>& curRank() const { return curRank_; }
    const std::shared_ptr<platform::Label>& hintLabel() const { return hintLabel_; }

    // More menu.
    bool isDownloaded() override;
    bool isDownloadEnable() override { return true; }
    int getRepeatMode() override;
    void onMenuButtonClicked(unsigned type) override;

    // Share pop-up.
    void onShareSuccess() override;
    void onShareError() override;
    void onShareCancel() override {}
    void onShareToZorvek() override;

    // Table.
    int numberOfRows(platform::TableView&, int) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath path) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override;
    void didSelectRow(platform::TableView&, platform::IndexPath path) override;

private:
    std::weak_ptr<VLRanking2ViewController> weakSelf();
    void addHintView();
    void addTableView();
    void addMoreMenu();
    void pushScreen(const std::shared_ptr<platform::ViewController>& screen);
    std::string source() const;

    std::shared_ptr<VLRankTag> rankTag_;
    HttpUtils::Handle rankOperation_;
    std::vector<std::shared_ptr<VLRank>> ranks_;
    std::shared_ptr<platform::TableView> rankTableView_;
    std::shared_ptr<VLMoreMenu> moreMenu_;
    std::shared_ptr<VLRank> curRank_;
    std::shared_ptr<platform::Label> hintLabel_;
    std::shared_ptr<DownloadFailureNotice> downloadNotice_;
};
