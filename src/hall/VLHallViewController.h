/*
 * Declares the hall screen controller: the data source and delegate of the task table and the
 * category drop-down, the scroll delegate of the paged area, the receiver of feed-row taps and
 * share or comment results, and a listener of the clip player. Public accessors expose its views
 * and state to the shell and tests. Private state holds the categories with an index into them,
 * one feed list per category typeID shared with the share table's delegate, request handles,
 * notification tokens and the users the first pages were asked for.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/HttpUtils.h"
#include "common/QeRefreshFooterView.h"
#include "common/QeRefreshHeaderView.h"
#include "hall/FeedActions.h"
#include "hall/FeedClickDelegate.h"
#include "hall/FeedCommentDelegate.h"
#include "hall/HallTableViewDelegate.h"
#include "hall/ShareContentDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "recognition/AQPlayerManager.h"
#include "services/UserInfoNotification.h"
#include "share/VLShareMenuDelegate.h"
#include "kit/TabShellDelegates.h"
#include "storage/DBHallFeedSortTypeItem.h"

class DBTaskItem;
class TrackList;

// The hall tab: its own bar with the category button, a two-title page
// switch, and a paged content area holding the feeds of the current category
// (page 0) and the public task list (page 1). It answers every feed row tap.
class VLHallViewController : public platform::ViewController,
                             public platform::TableViewDataSource,
                             public platform::TableViewDelegate,
                             public FeedClickDelegate,
                             public ShareContentDelegate,
                             public FeedCommentDelegate,
                             public VLShareMenuDelegate,
                             public AQPlayerDelegate {
public:
    using FeedList = HallTableViewDelegate::FeedList;

    static constexpr const char* kPageName = "triendPage";
    // Path of the feed page request, joined to AppSettings::webApiUrl and sent as a POST.
    static constexpr const char* kSquarePath = "apptest/v1.php/sns/square/getlist";
    static constexpr const char* kCollectPath = FeedActions::kCollectPath;
    static constexpr const char* kUncollectPath = FeedActions::kUncollectPath;
    static constexpr const char* kFollowPath = FeedActions::kFollowPath;
    static constexpr const char* kUnfollowPath = FeedActions::kUnfollowPath;
    static constexpr const char* kTaskListPath = "apptest/v2.php/sns/ask/get";
    // Posting this notification makes the task page ask for its first page again.
    static constexpr const char* kUpdateNoticeNotification = "update_notice";
    static constexpr const char* kUpdateUserInfoNotification = kNotificationUpdateUserInfo;
    static constexpr const char* kShowMusicPlayerNotification = "kNotificationShowMusicPlayer";
    // Name of the table updateHallFeedDB clears and refills.
    static constexpr const char* kHallTable = "feedhall";
    // Number of feeds asked for per page request.
    static constexpr int kPageCount = 20;
    // Tags of the controller's own buttons; task row buttons and drop-down buttons use their row
    // as tag instead.
    static constexpr int kSortButtonTag = 7101;
    static constexpr int kLeftTitleButtonTag = 7102;
    static constexpr int kRightTitleButtonTag = 7103;
    static constexpr int kCreateTaskButtonTag = 7104;

    VLHallViewController();
    ~VLHallViewController() override;

    // Held weakly; the controller never keeps its delegate alive.
    void setDelegate(std::weak_ptr<VLHallDelegate> delegate) { delegate_ = std::move(delegate); }

    // Views and parts, for the shell and tests.
    const std::shared_ptr<HallTableViewDelegate>& shareTableViewDelegate() const { return shareTableViewDelegate_; }
    const std::shared_ptr<platform::TableView>& shareTableView() const { return shareTableView_; }
    const std::shared_ptr<platform::TableView>& taskTableView() const { return taskTableView_; }
    const std::shared_ptr<platform::ScrollView>& contentSv() const { return contentSv_; }
    const std::shared_ptr<QeRefreshHeaderView>& shareHeader() const { return shareHeader_; }
    const std::shared_ptr<QeRefreshFooterView>& shareFooter() const { return shareFooter_; }
    const std::shared_ptr<QeRefreshHeaderView>& taskHeader() const { return taskHeader_; }
    const std::shared_ptr<QeRefreshFooterView>& taskFooter() const { return taskFooter_; }
    const std::shared_ptr<platform::Label>& sharePageTitle() const { return sharePageTitle_; }
    const std::shared_ptr<platform::Label>& taskPageTitle() const { return taskPageTitle_; }
    const std::shared_ptr<platform::View>& pageIndicator() const { return pageIndicator_; }
    const std::shared_ptr<platform::TableView>& sortTableView() const { return sortTableView_; }
    const std::shared_ptr<platform::Button>& sortButton() const { return sortButton_; }
    const std::shared_ptr<platform::Button>& createTaskButton() const { return createTaskButton_; }
    int curPage() const { return curPage_; }
    int sortIndex() const { return sortIndex_; }
    const std::vector<std::shared_ptr<DBHallFeedSortTypeItem>>& sortTypes() const { return sortTypes_; }
    // Null for a typeID that setUpCategories never saw.
    FeedList feedListFor(std::int32_t typeID) const;
    unsigned shareCurPlayingRow() const { return shareCurPlayingRow_; }
    const std::shared_ptr<DBFeedItem>& shareFeed() const { return shareFeed_; }
    const std::vector<std::shared_ptr<DBTaskItem>>& tasks() const { return tasks_; }
    // "src_hall_<typeID>" of the current category; empty without one.
    std::string currentSource() const;

    // Categories
    void showSortView();
    // Ignores an index outside sortTypes_; otherwise binds that category's list to the share table
    // and starts a refresh if the list is empty.
    void setCurSortIndex(int index);
    // The button's tag must be the drop-down row it shows.
    void onSortNameButtonClicked(const std::shared_ptr<platform::Button>& button);
    // Feed page
    void loadNewShareData(QeRefreshBaseView& view);
    // maxId is the feedID of the last feed listed; the answer is appended to the category's list.
    void loadMoreShareData(QeRefreshBaseView& view, const std::string& maxId);
    // Copies the listed feeds and saves them on a background queue; does nothing while signed out.
    void updateHallFeedDB();
    void clickLeftTitle();
    void clickRightTitle();
    // Task page
    void loadNewTaskData();
    // A sign-in (or sign-out) since the task page was asked for: ask again.
    void reloadTaskPageForNewUser();
    // The feeds shown were asked for as someone else (marks of what the user
    // collected and follows are per user): the first page is asked again.
    void reloadSharePageForNewUser();
    void loadNewTaskData(QeRefreshBaseView& view);
    void loadMoreTaskData(QeRefreshBaseView& view, const std::string& maxId);
    void createTask();
    // Task row buttons; their tag is the row.
    void onTaskPlayClicked(int row);
    void onTaskCommentClicked(int row);
    void onTaskPhotoClicked(int row);
    // The clip player: every report redraws the rows' play states.
    void onAQPlayerBuffering(const std::string& tag) override;
    void onAQPlayerBegin(const std::string& tag) override;
    void onAQPlayerEnd(const std::string& tag) override;

    std::shared_ptr<TrackList> buildTrackList(const std::vector<std::shared_ptr<DBFeedItem>>& feeds, long index) const;

    // View life cycle
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Content area
    void scrollViewDidScroll(platform::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

    // Task table and category drop-down
    int numberOfRows(platform::TableView& table, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath path) override;
    std::optional<double> heightForRow(platform::TableView& table, platform::IndexPath path) override;
    void didSelectRow(platform::TableView& table, platform::IndexPath path) override;

    // Feed rows
    void onUserPhotoClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;
    void onTransPhotoClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;
    void onVictorPhotoClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;
    void onFeedCollectClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;
    void onUserFollowClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;
    void onFeedDeleteClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;
    void onShareClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;
    void onPlayClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;
    void onArtworkClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;
    void onCommentClicked(HallTableViewDelegate& list, const Feed& feed, const Sender& sender) override;

    // Share pop-up, composer and feed page
    void onShareSuccess() override;
    void onShareError() override;
    void onShareCancel() override;
    void onShareToZorvek() override;
    void shareCompleteWithIndexPath(std::optional<platform::IndexPath> indexpath) override;
    void feedCommentComplete(const std::shared_ptr<DBFeedItem>& feed,
                             std::optional<platform::IndexPath> indexpath) override;

private:
    // shared_from_this cast to this type; valid only once a shared_ptr owns the controller.
    std::shared_ptr<VLHallViewController> self();
    void buildContentArea(double top, double height);
    void buildPageSwitch(double top);
    void buildNavigationBar(double top);
    void addShareHeaderAndFooter();
    void addTaskHeader();
    void addTaskFooter();
    void setUpCategories(const std::vector<std::shared_ptr<DBHallFeedSortTypeItem>>& items);
    void highlightPage(int page);
    // Asks the service for the categories unless that request is on its way;
    // an answer with categories shows them, a failure is said, and until a
    // readable answer has come the next pull or coming into view asks again.
    void fetchCategories();
    // more false asks for the first page, which replaces the list and records the user; more true
    // appends.
    void requestSharePage(QeRefreshBaseView& view, const std::string& maxId, bool more);
    void requestTaskPage(QeRefreshBaseView* view, const std::string& maxId, bool more);
    // True only for the share table's own delegate, compared by address.
    bool isOwnList(const HallTableViewDelegate& list) const { return &list == shareTableViewDelegate_.get(); }
    void reloadFeedRow(int row);
    void startShownListAt(int row);
    void toast(const std::string& text);
    void goToLogin();
    std::shared_ptr<platform::ImageView> cellImage(int row, int which) const;
    double taskRowHeight(platform::IndexPath path);
    std::shared_ptr<platform::TableViewCell> taskCell(platform::TableView& table, platform::IndexPath path);
    void openTask(int row);
    void reloadTaskTableOnMain();

    // Shows whichever FeedList setCurSortIndex binds, the same vector held in sortedFeedMaps_.
    std::shared_ptr<HallTableViewDelegate> shareTableViewDelegate_;
    std::shared_ptr<platform::TableView> shareTableView_;
    std::shared_ptr<QeRefreshHeaderView> shareHeader_;
    std::shared_ptr<QeRefreshFooterView> shareFooter_;
    // Handle of the latest feed request; each new request overwrites it.
    HttpUtils::Handle shareOperation_;
    unsigned shareCurPlayingRow_ = 0;
    std::shared_ptr<platform::Label> sharePageTitle_;
    std::shared_ptr<platform::TableView> taskTableView_;
    std::shared_ptr<QeRefreshHeaderView> taskHeader_;
    std::shared_ptr<QeRefreshFooterView> taskFooter_;
    HttpUtils::Handle taskOperation_;
    std::shared_ptr<platform::Label> taskPageTitle_;
    std::shared_ptr<platform::Button> createTaskButton_;
    // Cells kept by index path; cleared in the destructor.
    std::map<platform::IndexPath, std::shared_ptr<platform::TableViewCell>> cachedCells_;
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::ScrollView> contentSv_;
    std::shared_ptr<platform::View> pageIndicator_;
    // 0 while the feed page shows, 1 for the task page.
    int curPage_ = 0;
    std::vector<std::shared_ptr<DBTaskItem>> tasks_;
    std::weak_ptr<VLHallDelegate> delegate_;
    std::shared_ptr<DBFeedItem> shareFeed_;
    std::optional<platform::IndexPath> shareIndexPath_;
    // Index into sortTypes_, -1 until a category is chosen.
    int sortIndex_ = -1;
    // True while the category request is on its way.
    bool categoriesAsking_ = false;
    // True once a readable category answer has come; fetchCategories then asks no more.
    bool categoriesAnswered_ = false;
    std::vector<std::shared_ptr<DBHallFeedSortTypeItem>> sortTypes_;
    std::shared_ptr<platform::TableView> sortTableView_;
    std::shared_ptr<platform::Button> sortButton_;
    // One list per category typeID; entries are kept when the categories are reloaded.
    std::map<std::int32_t, FeedList> sortedFeedMaps_;
    // Tokens of the notification observers taken in viewDidLoad.
    std::shared_ptr<platform::ObserverToken> noticeObserver_;
    std::shared_ptr<platform::ObserverToken> userObserver_;
    // Whom the task page's first page was last asked for ("" for nobody).
    std::optional<std::string> taskPageUser_;
    // User id the feed page's first page was last asked for ("" when signed out); unset until the
    // first request.
    std::optional<std::string> sharePageUser_;
};
