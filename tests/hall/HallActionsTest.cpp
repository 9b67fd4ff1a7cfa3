/*
 * Tests the per-row actions of the hall's share list in VLHallViewController: collect, follow,
 * play, share, cover and comment taps, and answers that arrive after a refresh has reordered the
 * rows. Each test calls open(), which builds the screen with a ShellStandIn delegate, pushes it
 * and waits until the three feeds from SetUp are listed. tap() then fires a cell button through a
 * pointer to member, the same way the table forwards a tap. The fixture's hall and server objects
 * hold the service's side, so assertions compare the screen's DBFeedItem records with what the
 * service recorded. Tests that race a refresh use server->hold and release to park a request while
 * the list reloads.
 */
#include "hall/VLHallViewController.h"

#include "HallTestSupport.h"
#include "support/AnswersHandled.h"
#include <future>
#include <thread>

#include "hall/DBFeedItemTable.h"
#include "hall/FeedCommentViewController.h"
#include "storage/DatabaseQueue.h"
#include "hall/ShareContentViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "player/Track.h"

namespace {

using halltest::HallTest;
using standin::HallService;

// The tab shell's part: shows the share pop-up for a song.
struct ShellStandIn : VLHallDelegate {
    // Collects each md5sum passed to showHallShareMenu, in call order, so a test can check which
    // feed the menu was opened for and how many times.
    std::vector<std::string> shown;
    // Holds the object the screen asked to be called back on, held weakly; the share test locks it
    // and expects the screen itself.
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
        // Category 3 is the only category, so the screen opens on it and every feed below goes
        // into it.
        hall->setCategories("zh", {{3, "Pop"}});
        // Feed 57 by user 8 is a repost: its ffeed points at feed 42 by user 9, which the share
        // test expects the composer to see as ffid 42 and pfid 57.
        auto repost = HallService::makeFeed("57", "8", "Repost");
        repost["ffeed"] = {{"status", 1}, {"fid", "42"}, {"uid", "9"}, {"icon_url", ""}, {"user_info", {{"nickname", "O"}}}};
        // Added in the order 42, 57, 60 and listed newest first, so row 0 is feed 60, row 1 the
        // repost 57 and row 2 feed 42.
        hall->addFeed(3, HallService::makeFeed("42", "7", "First"));
        hall->addFeed(3, repost);
        hall->addFeed(3, HallService::makeFeed("60", "7", "Third"));
    }
    void open() {
        shell = std::make_shared<ShellStandIn>();
        screen = std::make_shared<VLHallViewController>();
        screen->setDelegate(shell);
        push(screen);
        // Polls until the delegate holds all three feeds; the settle after it lets the screen's
        // start-up work finish before any tap.
        waitFor([&] { return screen->shareTableViewDelegate()->feeds().size() == 3; });
        settle(1.5);
    }
    // Reads the delegate's current vector on every call, so after a refresh the same row can
    // return a different record; tests that need one record keep the shared_ptr.
    std::shared_ptr<DBFeedItem> feedAt(int row) { return screen->shareTableViewDelegate()->feeds()[std::size_t(row)]; }
    std::shared_ptr<HallTableViewCell> cellAt(int row) {
        // Layout makes the table build its visible cells, so cellForRow returns one; a row without
        // a cell gives null, and tap() then stops at its ASSERT_TRUE.
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<HallTableViewCell>(
            screen->shareTableView()->cellForRow(platform::IndexPath{0, row}));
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

// The first tap with nobody signed in only asks for a login and changes nothing. After signIn, the
// same tap collects row 0 (feed 60), which the service records for user 42, and a third tap takes
// the count back. The server then holds two counter updates, the first one "collect".
TEST_F(HallActionsTest, CollectNeedsAnAccountThenRaisesTheCount) {
    open();
    tap(0, &HallTableViewCell::markBtn);
    EXPECT_EQ(logins, 1);
    signIn();
    // The count is read after signing in and before the collect, so both later checks are relative
    // to it.
    const int before = feedAt(0)->totalCollected;
    tap(0, &HallTableViewCell::markBtn);
    ASSERT_TRUE(waitFor([&] { return feedAt(0)->collected; }));
    EXPECT_EQ(feedAt(0)->totalCollected, before + 1);
    EXPECT_TRUE(hall->isCollected("42", "60"));
    // "hall_mark2@2x" is the collected image; the uncollect test expects "hall_mark@2x" once the
    // mark is cleared.
    EXPECT_EQ(cellAt(0)->markBtn->currentImage()->name(), "hall_mark2@2x");
    tap(0, &HallTableViewCell::markBtn);
    ASSERT_TRUE(waitFor([&] { return !feedAt(0)->collected; }));
    EXPECT_EQ(feedAt(0)->totalCollected, before);
    ASSERT_TRUE(waitFor([&] { return server->counterUpdates().size() == 2; }));
    EXPECT_EQ(server->counterUpdates()[0].at("action"), "collect");
}

TEST_F(HallActionsTest, FollowFlipsOnlyOnSuccess) {
    // The user signs in before opening, so the first focus tap goes straight to the service. Row 0
    // is feed 60 by user 7, hence isFollowing("42", "7").
    signIn();
    open();
    tap(0, &HallTableViewCell::focus);
    ASSERT_TRUE(waitFor([&] { return feedAt(0)->followed; }));
    EXPECT_TRUE(hall->isFollowing("42", "7"));
    // The unfollow answer is forced to status 1 with msg "other". There is no change to wait for,
    // so settle(1) gives the answer time to be handled before the check.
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
    // Playing another row switches the track and moves shareCurPlayingRow to it; the two rows'
    // buttons then carry the images asserted below.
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
    // Sharing row 1 hands the shell feed 57's md5sum and the screen as the menu's delegate;
    // onShareToZorvek is the callback that menu would invoke.
    tap(1, &HallTableViewCell::shareBtn);
    EXPECT_EQ(shell->shown, std::vector<std::string>{"md5-57"});
    EXPECT_EQ(shell->delegate.lock(), screen);
    // With nobody signed in, this call only counts a login. After signIn the composer is pushed
    // with the reposted original as ffid, the repost as pfid and the tapped row.
    screen->onShareToZorvek();
    EXPECT_EQ(logins, 1);
    signIn();
    screen->onShareToZorvek();
    settle(0.6);
    auto composer = std::dynamic_pointer_cast<ShareContentViewController>(top());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->ffid(), "42");
    EXPECT_EQ(composer->pfid(), "57");
    EXPECT_EQ(composer->indexpath(), (platform::IndexPath{0, 1}));
    const int shared = feedAt(1)->totalShared;
    // Reporting completion for the composer's row adds one share to that row's record.
    screen->shareCompleteWithIndexPath(platform::IndexPath{0, 1});
    EXPECT_EQ(feedAt(1)->totalShared, shared + 1);
}

TEST_F(HallActionsTest, CoverAndCommentOpenTheirScreens) {
    open();
    std::shared_ptr<platform::Object> posted;
    // The observer keeps the object of the last kNotificationShowMusicPlayer post, so the cover
    // tap can be checked without opening the player.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        "kNotificationShowMusicPlayer", [&](const platform::Notification& n) { posted = n.object; });
    tap(1, &HallTableViewCell::coverBtn);
    auto list = std::dynamic_pointer_cast<TrackList>(posted);
    ASSERT_TRUE(list);
    // The cover tap posts a TrackList of all three feeds, positioned at the tapped row.
    EXPECT_EQ(list->trackIndex(), 1);
    EXPECT_EQ(list->tracks().size(), 3u);
    tap(1, &HallTableViewCell::moreBtn);
    settle(0.6);
    auto page = std::dynamic_pointer_cast<FeedCommentViewController>(top());
    ASSERT_TRUE(page);
    // The comment page holds the very record of row 1: EXPECT_EQ compares the shared_ptrs, not
    // their contents.
    EXPECT_EQ(page->feed(), feedAt(1));
}

TEST_F(HallActionsTest, FeedPageReportIsIgnoredOnTheTaskPage) {
    open();
    auto changed = std::make_shared<DBFeedItem>(*feedAt(0));
    changed->totalComments = 99;
    // An x offset of 320 shows the second page, the task page. There, feedCommentComplete leaves
    // the row alone; at offset 0 it puts the returned object itself into row 0.
    screen->contentSv()->setContentOffset({320, 0});
    screen->feedCommentComplete(changed, platform::IndexPath{0, 0});
    EXPECT_NE(feedAt(0), changed);
    screen->contentSv()->setContentOffset({0, 0});
    screen->feedCommentComplete(changed, platform::IndexPath{0, 0});
    EXPECT_EQ(feedAt(0), changed);
}

// Maps feeds to their ids, with "?" for a feed without one, so a missing id shows up in a failed
// comparison.
std::vector<std::string> idsOf(const std::vector<std::shared_ptr<DBFeedItem>>& feeds) {
    std::vector<std::string> ids;
    for (const auto& feed : feeds) ids.push_back(feed->feedID.value_or("?"));
    return ids;
}

// A refresh between opening something for a feed and its answer moves the
// rows: the answer must land on its feed, found by id.
TEST_F(HallActionsTest, AnswersAfterARefreshFindTheirFeedById) {
    signIn();
    open();
    // Keeps row 1's record (feed 57) from before the refresh, to check later that the same object
    // comes back to its new row.
    auto page57 = feedAt(1);
    tap(1, &HallTableViewCell::moreBtn);
    settle(0.6);
    auto page = std::dynamic_pointer_cast<FeedCommentViewController>(top());
    ASSERT_TRUE(page);
    // Opening the share menu here makes the later share completion refer to feed 57's old row.
    tap(1, &HallTableViewCell::shareBtn);  // the share pop-up for the same feed

    // Feed 70 is newest, so the reload puts it first and moves 60 to row 1 and 57 to row 2.
    hall->addFeed(3, HallService::makeFeed("70", "7", "Fourth"));
    screen->loadNewShareData(*screen->shareHeader());
    ASSERT_TRUE(waitFor([&] { return screen->shareTableViewDelegate()->feeds().size() == 4; }));
    ASSERT_EQ(idsOf(screen->shareTableViewDelegate()->feeds()), (std::vector<std::string>{"70", "60", "57", "42"}));
    const int shared60 = feedAt(1)->totalShared;
    const int shared57 = feedAt(2)->totalShared;

    // The composer reports the row it was opened with.
    screen->shareCompleteWithIndexPath(platform::IndexPath{0, 1});
    // The completion names row 1, which now holds 60; the share must land on 57 at row 2 instead.
    EXPECT_EQ(feedAt(1)->totalShared, shared60);
    EXPECT_EQ(feedAt(2)->totalShared, shared57 + 1);

    // Closing the feed page hands back its feed and its old row.
    page->feed()->totalComments = 99;
    nav->popViewController(false);
    settle(0.6);
    EXPECT_EQ(idsOf(screen->shareTableViewDelegate()->feeds()), (std::vector<std::string>{"70", "60", "57", "42"}));
    EXPECT_EQ(feedAt(2), page57);
    EXPECT_EQ(feedAt(2)->totalComments, 99);
    EXPECT_NE(feedAt(1)->totalComments, 99);
}

// An uncollect answered after a refresh: the refreshed list holds a new
// record of the feed, still collected when the page was asked for; the answer
// must clear that row, as what was sent says, not flip a stale record.
TEST_F(HallActionsTest, AnUncollectAnsweredAfterARefreshClearsTheRefreshedRow) {
    signIn();
    open();
    // The first tap collects feed 60 at row 0. The hold then parks the uncollect request, and
    // waitUntilHeld confirms it was sent before the refresh begins.
    tap(0, &HallTableViewCell::markBtn);
    ASSERT_TRUE(waitFor([&] { return feedAt(0)->collected; }));
    server->hold(HallService::kUncollectPath);
    tap(0, &HallTableViewCell::markBtn);
    ASSERT_TRUE(server->waitUntilHeld(HallService::kUncollectPath));

    // After the reload, feed 60 sits at row 1 as a new record that the service still reported as
    // collected; its count is read from that record.
    hall->addFeed(3, HallService::makeFeed("70", "7", "Fourth"));
    screen->loadNewShareData(*screen->shareHeader());
    ASSERT_TRUE(waitFor([&] { return screen->shareTableViewDelegate()->feeds().size() == 4; }));
    ASSERT_EQ(feedAt(1)->feedID, "60");
    ASSERT_TRUE(feedAt(1)->collected) << "the service still collected it when the page was made";
    const int count = feedAt(1)->totalCollected;

    // Releasing the parked answer must clear row 1 and lower its count by one, leaving feed 70 in
    // row 0 uncollected.
    server->release(HallService::kUncollectPath);
    ASSERT_TRUE(waitFor([&] { return !feedAt(1)->collected; }));
    EXPECT_EQ(feedAt(1)->totalCollected, count - 1);
    EXPECT_FALSE(hall->isCollected("42", "60"));
    EXPECT_EQ(cellAt(1)->markBtn->currentImage()->name(), "hall_mark@2x");
    EXPECT_FALSE(feedAt(0)->collected) << "the new feed in the old row is untouched";
}

// The follow button and its message wait for the service's yes.
TEST_F(HallActionsTest, FollowShowsNothingBeforeTheServiceAgrees) {
    signIn();
    open();
    // Counts the Overlay subviews of the screen's view whose detail text begins with the localized
    // "label_has_followed"; rfind(text, 0) == 0 is a prefix test.
    auto followToasts = [&] {
        const std::string text = platform::Localization::shared().string("label_has_followed");
        int count = 0;
        for (const auto& sub : screen->view()->subviews())
            if (auto overlay = std::dynamic_pointer_cast<platform::Overlay>(sub))
                if (overlay->detailLabel().text().rfind(text, 0) == 0) ++count;
        return count;
    };
    auto image = [&] { return cellAt(0)->focus->currentImage()->name(); };
    struct Case {
        const char* name;
        std::function<void()> misbehave;
    };
    // Two ways the follow can go wrong: an answer with status 0, and a server error. In both,
    // nothing may change.
    const Case cases[] = {
        {"refused", [&] { server->setJsonAnswer(HallService::kFollowPath, {{"status", 0}, {"msg", "failed"}}); }},
        {"failed", [&] { server->fail(HallService::kFollowPath, standin::Failure::ServerError); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.misbehave();
        // asked is the count of follow requests before this tap, so the wait below is for this
        // tap's answer, the (asked + 1)th, to be handled.
        const auto asked = server->requestCount(HallService::kFollowPath);
        tap(0, &HallTableViewCell::focus);
        // The refusal must have reached the program before the rule is lifted.
        ASSERT_TRUE(waitFor([&] { return testsupport::answersHandled(*server, HallService::kFollowPath, asked + 1); }));
        settle(0.5);
        EXPECT_EQ(image(), "hall_focus1@2x");
        EXPECT_EQ(followToasts(), 0);
        EXPECT_FALSE(feedAt(0)->followed);
        // Both the forced answer and the failure are cleared, whichever one this case set, so the
        // next case and the final hold start from normal answers.
        server->clearAnswer(HallService::kFollowPath);
        server->clearFailure(HallService::kFollowPath);
        // The wait lets the case's overlays go, so the next count of follow toasts starts from
        // zero.
        settle(1.5);  // overlays go
    }

    // With the request parked, the button keeps "hall_focus1@2x" and no toast shows. After
    // release, the button turns to "hall_focus2@2x" and exactly one toast appears.
    server->hold(HallService::kFollowPath);
    tap(0, &HallTableViewCell::focus);
    ASSERT_TRUE(server->waitUntilHeld(HallService::kFollowPath));
    settle(0.2);
    EXPECT_EQ(image(), "hall_focus1@2x") << "nothing before the answer";
    EXPECT_EQ(followToasts(), 0);
    server->release(HallService::kFollowPath);
    ASSERT_TRUE(waitFor([&] { return feedAt(0)->followed; }));
    EXPECT_EQ(image(), "hall_focus2@2x");
    EXPECT_EQ(followToasts(), 1);
}

// The feed page built from a hall row plays the same track the list plays:
// pause then play resumes it, counting no second listen.
TEST_F(HallActionsTest, TheFeedPageResumesTheListsTrack) {
    open();
    tap(1, &HallTableViewCell::moreBtn);
    settle(0.6);
    auto page = std::dynamic_pointer_cast<FeedCommentViewController>(top());
    ASSERT_TRUE(page);
    // The page's play button starts feed 57's track with the same category source the list would
    // use.
    page->feedPlayBtnClick();
    ASSERT_TRUE(player->track());
    EXPECT_EQ(player->track()->fid(), "57");
    EXPECT_EQ(player->track()->source(), "src_hall_3");
    const int listened = page->feed()->totalListened;
    // Keeps the Track object, so the check after the two extra clicks can compare identity, not
    // just fid.
    const auto track = player->track();
    // Tapped again while its track is the player's (stopped before any sound
    // here): it resumes.
    page->feedPlayBtnClick();
    // After these two clicks the player still holds the same Track, the listen count is unchanged
    // and the button shows "hall_play@2x".
    page->feedPlayBtnClick();
    EXPECT_EQ(player->track(), track) << "resumed, not restarted";
    EXPECT_EQ(page->feed()->totalListened, listened);
    EXPECT_EQ(page->musicPlay()->currentImage()->name(), "hall_play@2x");
}

// The background save writes the list as it was when the save was asked
// for: it works on copies, never on the items the main thread goes on
// changing.
TEST_F(HallActionsTest, TheBackgroundSaveWritesCopiesNotTheLiveItems) {
    signIn();
    open();
    settle(1);
    // The user's social queue holds the hall table. Clearing it first means the three rows found
    // later can come only from this save.
    auto queue = user->socialQueue;
    DBFeedItemTable::clearItemsInTable(DBFeedItemTable::kHall, queue);
    const int listened = feedAt(0)->totalListened;

    // Keep the database busy, so the save waits while the main thread moves on.
    std::promise<void> busy, release;
    auto released = release.get_future().share();
    // This thread enters inDatabase and blocks inside it. busy tells the main thread the queue is
    // now taken, so updateHallFeedDB is asked for while the database is busy.
    std::thread holder([&] {
        queue->inDatabase([&](SQLite::Database&) {
            busy.set_value();
            released.wait();
        });
    });
    busy.get_future().wait();
    screen->updateHallFeedDB();
    // These changes to feed 60's live record happen after the save was asked for and before the
    // queue is released.
    feedAt(0)->totalListened = listened + 100;
    feedAt(0)->content = std::string("changed after the save was asked for");
    release.set_value();
    holder.join();

    std::vector<std::shared_ptr<DBFeedItem>> saved;
    // Polls until the save has written all three rows; the settle and second read then make sure
    // no later write changed them.
    ASSERT_TRUE(waitFor([&] {
        saved = DBFeedItemTable::getItemsFromTable(DBFeedItemTable::kHall, 0, queue);
        return saved.size() == 3;
    }));
    settle(0.5);
    saved = DBFeedItemTable::getItemsFromTable(DBFeedItemTable::kHall, 0, queue);
    ASSERT_EQ(saved.size(), 3u);
    // Feed 60 is found by id, because the order the table returns is not part of what is checked.
    auto first = std::find_if(saved.begin(), saved.end(), [](const auto& f) { return f->feedID == "60"; });
    ASSERT_NE(first, saved.end());
    EXPECT_EQ((*first)->totalListened, listened);
    EXPECT_NE((*first)->content, "changed after the save was asked for");
}

}  // namespace
