#include "hall/VLHallViewController.h"

#include "HallTestSupport.h"
#include "hall/FeedCommentViewController.h"
#include "hall/ShareContentViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "player/Track.h"

namespace {

using halltest::HallTest;
using standin::HallService;

// The tab shell's part: shows the share pop-up for a song.
struct ShellStandIn : VLHallDelegate {
    std::vector<std::string> shown;
    std::weak_ptr<platform::Object> delegate;
    void showHallShareMenu(const std::string& md5sum, const std::string&, const std::string&,
                           std::weak_ptr<platform::Object> d) override {
        shown.push_back(md5sum);
        delegate = d;
    }
};

class HallActionsTest : public HallTest {
protected:
    void SetUp() override {
        HallTest::SetUp();
        hall->setCategories("zh", {{3, "Pop"}});
        auto repost = HallService::makeFeed("57", "8", "Repost");
        repost["ffeed"] = {{"status", 1}, {"fid", "42"}, {"uid", "9"}, {"icon_url", ""}, {"user_info", {{"nickname", "O"}}}};
        hall->addFeed(3, HallService::makeFeed("42", "7", "First"));
        hall->addFeed(3, repost);
        hall->addFeed(3, HallService::makeFeed("60", "7", "Third"));
    }
    void open() {
        shell = std::make_shared<ShellStandIn>();
        screen = std::make_shared<VLHallViewController>();
        screen->setDelegate(shell);
        push(screen);
        waitFor([&] { return screen->shareTableViewDelegate()->feeds().size() == 3; });
        settle(1.5);
    }
    std::shared_ptr<DBFeedItem> feedAt(int row) { return screen->shareTableViewDelegate()->feeds()[std::size_t(row)]; }
    std::shared_ptr<HallTableViewCell> cellAt(int row) {
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<HallTableViewCell>(
            screen->shareTableView()->cellForRow(platform::IndexPath::make(row, 0)));
    }
    // Taps a row control as the list forwards it.
    void tap(int row, std::shared_ptr<platform::Button> HallTableViewCell::*part) {
        auto cell = cellAt(row);
        ASSERT_TRUE(cell);
        ((*cell).*part)->sendActions(platform::ControlEvent::TouchUpInside);
    }
    std::shared_ptr<ShellStandIn> shell;
    std::shared_ptr<VLHallViewController> screen;
};

TEST_F(HallActionsTest, CollectNeedsAnAccountThenRaisesTheCount) {
    open();
    tap(0, &HallTableViewCell::markBtn);
    EXPECT_EQ(logins, 1);
    signIn();
    const int before = feedAt(0)->totalCollected;
    tap(0, &HallTableViewCell::markBtn);
    ASSERT_TRUE(waitFor([&] { return feedAt(0)->collected; }));
    EXPECT_EQ(feedAt(0)->totalCollected, before + 1);
    EXPECT_TRUE(hall->isCollected("42", "60"));
    EXPECT_EQ(cellAt(0)->markBtn->currentImage()->name(), "hall_mark2@2x");
    tap(0, &HallTableViewCell::markBtn);
    ASSERT_TRUE(waitFor([&] { return !feedAt(0)->collected; }));
    EXPECT_EQ(feedAt(0)->totalCollected, before);
    ASSERT_TRUE(waitFor([&] { return server->counterUpdates().size() == 2; }));
    EXPECT_EQ(server->counterUpdates()[0].at("action"), "collect");
}

TEST_F(HallActionsTest, FollowFlipsOnlyOnSuccess) {
    signIn();
    open();
    tap(0, &HallTableViewCell::focus);
    ASSERT_TRUE(waitFor([&] { return feedAt(0)->followed; }));
    EXPECT_TRUE(hall->isFollowing("42", "7"));
    server->setJsonAnswer(HallService::kUnfollowPath, {{"status", 1}, {"msg", "other"}});
    tap(0, &HallTableViewCell::focus);
    settle(1);
    EXPECT_TRUE(feedAt(0)->followed) << "status 1 without \"success\" changes nothing";
}

TEST_F(HallActionsTest, PlayPauseResumeAndMoveTheMark) {
    open();
    tap(1, &HallTableViewCell::play);
    ASSERT_TRUE(player->track());
    EXPECT_EQ(player->track()->fid(), "57");
    EXPECT_EQ(player->track()->source(), "src_hall_3");
    EXPECT_EQ(feedAt(1)->totalListened, 2);
    EXPECT_EQ(screen->shareCurPlayingRow(), 1u);
    // The same row again while not playing resumes it, counting nothing.
    tap(1, &HallTableViewCell::play);
    EXPECT_EQ(feedAt(1)->totalListened, 2);
    EXPECT_EQ(player->track()->fid(), "57");
    tap(0, &HallTableViewCell::play);
    EXPECT_EQ(player->track()->fid(), "60");
    EXPECT_EQ(feedAt(0)->totalListened, 2);
    EXPECT_EQ(screen->shareCurPlayingRow(), 0u);
    ASSERT_TRUE(cellAt(0) && cellAt(1));
    EXPECT_EQ(cellAt(0)->play->currentImage()->name(), "hall_play@2x");
    EXPECT_EQ(cellAt(1)->play->currentImage()->name(), "hall_pause@2x");
}

TEST_F(HallActionsTest, ShareOpensTheShellsMenuThenTheComposerForARepost) {
    open();
    tap(1, &HallTableViewCell::shareBtn);
    EXPECT_EQ(shell->shown, std::vector<std::string>{"md5-57"});
    EXPECT_EQ(shell->delegate.lock(), screen);
    screen->onShareToZorvek();
    EXPECT_EQ(logins, 1);
    signIn();
    screen->onShareToZorvek();
    settle(0.6);
    auto composer = std::dynamic_pointer_cast<ShareContentViewController>(top());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->ffid(), "42");
    EXPECT_EQ(composer->pfid(), "57");
    EXPECT_EQ(composer->indexpath(), platform::IndexPath::make(1, 0));
    const int shared = feedAt(1)->totalShared;
    screen->shareCompleteWithIndexPath(platform::IndexPath::make(1, 0));
    EXPECT_EQ(feedAt(1)->totalShared, shared + 1);
}

TEST_F(HallActionsTest, CoverAndCommentOpenTheirScreens) {
    open();
    std::shared_ptr<platform::Object> posted;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        "kNotificationShowMusicPlayer", [&](const platform::Notification& n) { posted = n.object; });
    tap(1, &HallTableViewCell::coverBtn);
    auto list = std::dynamic_pointer_cast<TrackList>(posted);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->trackIndex(), 1);
    EXPECT_EQ(list->tracks().size(), 3u);
    tap(1, &HallTableViewCell::moreBtn);
    settle(0.6);
    auto page = std::dynamic_pointer_cast<FeedCommentViewController>(top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->feed(), feedAt(1));
}

TEST_F(HallActionsTest, FeedPageReportIsIgnoredOnTheTaskPage) {
    open();
    auto changed = std::make_shared<DBFeedItem>(*feedAt(0));
    changed->totalComments = 99;
    screen->contentSv()->setContentOffset({320, 0});
    screen->feedCommentComplete(changed, platform::IndexPath::make(0, 0));
    EXPECT_NE(feedAt(0), changed);
    screen->contentSv()->setContentOffset({0, 0});
    screen->feedCommentComplete(changed, platform::IndexPath::make(0, 0));
    EXPECT_EQ(feedAt(0), changed);
}

}  // namespace
