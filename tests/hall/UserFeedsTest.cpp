#include "hall/VLMyShareViewController.h"

#include "HallTestSupport.h"
#include "hall/FeedCommentViewController.h"
#include "hall/HallTableViewCell.h"
#include "player/Track.h"

namespace {

using halltest::HallTest;
using standin::HallService;

// One user's feeds: the signed-in user's own ("42") or another user's ("9").
class UserFeedsTest : public HallTest {
protected:
    void SetUp() override {
        HallTest::SetUp();
        signIn();
    }
    // count feeds by poster, the newest (highest number) first in the answers.
    void addFeeds(const std::string& poster, int count, int from = 1) {
        for (int i = from; i < from + count; ++i)
            hall->addFeed(3, HallService::makeFeed(poster + "-" + std::to_string(i), poster, "Song " + std::to_string(i)));
    }
    void open(const std::string& uid, const std::string& name = "Nine") {
        screen = VLMyShareViewController::initWithUserID(uid, name);
        push(screen);
    }
    const char* path() const { return screen->isOwnList() ? HallService::kMyFeedsPath : HallService::kSomeoneFeedsPath; }
    // Until the page has been asked for and its answer handled: the pull
    // that asked is at rest again. The footer comes to rest a moment after its
    // answer, on the clock, and ignores another pull until then.
    void waitForPages(std::size_t pages) {
        ASSERT_TRUE(server->waitForRequests(path(), pages));
        ASSERT_TRUE(waitFor([&] { return atRest(); })) << "page " << pages;
    }
    bool atRest() const {
        return screen->header()->state() == QeRefreshStateIdle && screen->footer()->state() == QeRefreshStateIdle;
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& feed : screen->list()->feeds()) out.push_back(feed->feedID.value_or("?"));
        return out;
    }
    static std::vector<std::string> range(const std::string& poster, int from, int to) {
        std::vector<std::string> out;
        for (int i = from; i >= to; --i) out.push_back(poster + "-" + std::to_string(i));
        return out;
    }

    std::shared_ptr<VLMyShareViewController> screen;
};

TEST_F(UserFeedsTest, TheFirstPageThenTheNextPageAfterTheLastFeed) {
    struct Case {
        const char* uid;
        bool own;
    };
    for (const auto& c : {Case{"42", true}, Case{"9", false}}) {
        SCOPED_TRACE(c.uid);
        addFeeds(c.uid, 25);
        server->clearLog();
        open(c.uid);
        EXPECT_EQ(screen->isOwnList(), c.own);
        waitForPages(1);
        EXPECT_EQ(ids(), range(c.uid, 25, 6));
        EXPECT_EQ(screen->table()->numberOfRows(0), 20);
        auto first = server->requestsTo(path()).at(0);
        EXPECT_EQ(first.queryValue("max_id"), "0");
        EXPECT_EQ(first.queryValue("count"), "20");
        EXPECT_EQ(first.queryValue("token"), "tok42");
        EXPECT_EQ(first.formValue("uid"), "42");
        if (c.own) {
            EXPECT_EQ(first.queryValue("type"), "myself");
        } else {
            EXPECT_EQ(first.queryValue("obj_uid"), "9");
            EXPECT_EQ(first.formValue("obj_uid"), "9");
        }
        EXPECT_EQ(screen->header()->state(), QeRefreshStateIdle) << "the header ends refreshing";

        screen->footer()->beginRefreshing();
        waitForPages(2);
        EXPECT_EQ(server->requestsTo(path()).at(1).queryValue("max_id"), c.uid + std::string("-6"));
        auto all = range(c.uid, 25, 1);
        EXPECT_EQ(ids(), all) << "the next page is appended";
        EXPECT_EQ(screen->table()->numberOfRows(0), 25);

        // A further pull at the end asks again and changes nothing.
        screen->footer()->beginRefreshing();
        waitForPages(3);
        EXPECT_EQ(ids(), all);
        nav->popViewController(false);
        settle(0.5);
    }
}

TEST_F(UserFeedsTest, ARefreshReplacesTheListWithTheFirstPage) {
    addFeeds("9", 25);
    open("9");
    waitForPages(1);
    screen->footer()->beginRefreshing();
    waitForPages(2);
    ASSERT_EQ(ids().size(), 25u);
    addFeeds("9", 1, 26);
    screen->header()->beginRefreshing();
    waitForPages(3);
    EXPECT_EQ(server->requestsTo(path()).at(2).queryValue("max_id"), "0");
    EXPECT_EQ(ids(), range("9", 26, 7));
}

TEST_F(UserFeedsTest, AUserWithoutFeedsShowsAnEmptyList) {
    open("9");
    waitForPages(1);
    EXPECT_TRUE(screen->list()->feeds().empty());
    EXPECT_EQ(screen->table()->numberOfRows(0), 0);
    EXPECT_EQ(screen->header()->state(), QeRefreshStateIdle);
    EXPECT_EQ(logins, 0);
    EXPECT_FALSE(showsToast(screen->view(), "label_load_fail"));
}

// A list shorter than the screen keeps its "pull up for more" below the
// screen's edge until the user pulls: the header that loads the first page
// as the list opens lends the footer none of its room.
TEST_F(UserFeedsTest, AListShorterThanTheScreenKeepsThePullUpTextOutOfSight) {
    for (int shares : {1, 0}) {
        SCOPED_TRACE(shares);
        const std::string uid = shares ? "42" : "9";
        addFeeds(uid, shares);
        open(uid);
        waitForPages(1);
        settle();
        ASSERT_EQ(screen->table()->numberOfRows(0), shares);
        auto table = screen->table();
        auto footer = screen->footer();
        ASSERT_LT(table->contentSize().height, table->bounds().height()) << "a list shorter than the screen";
        const auto visible = table->convertRectTo(table->bounds(), window.get());
        const auto text = footer->statusLabel()->convertRectTo(footer->statusLabel()->bounds(), window.get());
        EXPECT_GE(text.minY(), visible.maxY()) << "the footer's text shows on the list, " << text.minY()
                                               << " above its bottom " << visible.maxY();
        EXPECT_EQ(footer->scrollViewInitInset(), platform::EdgeInsets{}) << "the list's own insets are none";
        nav->popViewController(false);
        settle(0.5);
    }
}

TEST_F(UserFeedsTest, RefusedOrFailedPagesKeepTheListShown) {
    addFeeds("9", 3);
    open("9");
    waitForPages(1);
    const auto shown = ids();
    ASSERT_EQ(shown.size(), 3u);
    struct Case {
        const char* name;
        std::function<void()> misbehave;
        int logins;
    };
    const Case cases[] = {
        {"not login", [&] { server->setJsonAnswer(HallService::kSomeoneFeedsPath, {{"status", 0}, {"msg", "not login"}}); },
         1},
        {"another refusal", [&] { server->setJsonAnswer(HallService::kSomeoneFeedsPath, {{"status", 0}}); }, 1},
        {"not json", [&] { server->setAnswer(HallService::kSomeoneFeedsPath, standin::Answer::text("oops")); }, 1},
        {"transport", [&] { server->fail(HallService::kSomeoneFeedsPath, standin::Failure::Drop); }, 1},
    };
    std::size_t pages = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.misbehave();
        screen->header()->beginRefreshing();
        waitForPages(++pages);
        pumpUntil([&] { return logins == c.logins && screen->header()->state() == QeRefreshStateIdle; });
        EXPECT_EQ(ids(), shown);
        EXPECT_EQ(logins, c.logins);
        EXPECT_EQ(screen->header()->state(), QeRefreshStateIdle);
        server->clearAnswer(HallService::kSomeoneFeedsPath);
        server->clearFailure(HallService::kSomeoneFeedsPath);
        settle(1.5);
    }
}

// A next page still on its way when a refresh starts must not be appended to
// the refreshed list.
TEST_F(UserFeedsTest, ANextPageOvertakenByARefreshIsDropped) {
    addFeeds("9", 25);
    open("9");
    waitForPages(1);
    server->hold(HallService::kSomeoneFeedsPath);
    screen->footer()->beginRefreshing();
    ASSERT_TRUE(server->waitUntilHeld(HallService::kSomeoneFeedsPath, 1));
    screen->header()->beginRefreshing();
    settle(0.3);
    server->release(HallService::kSomeoneFeedsPath);
    waitForPages(3);
    EXPECT_EQ(ids(), range("9", 25, 6));
}

// An uncollect answered after a refresh finds its feed by id in the new page:
// the uncollected feed leaves the list instead of staying "collected".
TEST_F(UserFeedsTest, AnUncollectAnsweredAfterARefreshTakesTheFeedOffTheNewList) {
    addFeeds("9", 3);
    open("9");
    waitForPages(1);
    auto markOf = [&](int row) {
        window->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<HallTableViewCell>(screen->table()->cellForRow(platform::IndexPath{0, row}));
        return cell ? cell->markBtn : nullptr;
    };
    ASSERT_TRUE(markOf(0));
    markOf(0)->sendActions(platform::ControlEvent::TouchUpInside);
    ASSERT_TRUE(waitFor([&] { return screen->list()->feeds()[0]->collected; }));
    server->hold(HallService::kUncollectPath);
    markOf(0)->sendActions(platform::ControlEvent::TouchUpInside);
    ASSERT_TRUE(server->waitUntilHeld(HallService::kUncollectPath));

    addFeeds("9", 1, 4);
    screen->header()->beginRefreshing();
    waitForPages(2);
    ASSERT_EQ(ids(), range("9", 4, 1));
    ASSERT_TRUE(screen->list()->feeds()[1]->collected);

    server->release(HallService::kUncollectPath);
    ASSERT_TRUE(waitFor([&] { return ids().size() == 3; }));
    EXPECT_EQ(ids(), (std::vector<std::string>{"9-4", "9-2", "9-1"}));
    EXPECT_FALSE(hall->isCollected("42", "9-3"));
    EXPECT_EQ(screen->table()->numberOfRows(0), 3);
}

// The feed page opened from this list plays the list's own track.
TEST_F(UserFeedsTest, TheFeedPageResumesTheListsTrack) {
    addFeeds("9", 3);
    open("9");
    waitForPages(1);
    window->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<HallTableViewCell>(screen->table()->cellForRow(platform::IndexPath{0, 1}));
    ASSERT_TRUE(cell);
    cell->moreBtn->sendActions(platform::ControlEvent::TouchUpInside);
    settle(0.6);
    auto page = std::dynamic_pointer_cast<FeedCommentViewController>(top());
    ASSERT_TRUE(page);
    page->feedPlayBtnClick();
    ASSERT_TRUE(player->track());
    EXPECT_EQ(player->track()->source(), "src_user_zone_9");
    const auto track = player->track();
    const int listened = page->feed()->totalListened;
    // Tapped again while its track is the player's (stopped before any sound
    // here): it resumes.
    page->feedPlayBtnClick();
    page->feedPlayBtnClick();
    EXPECT_EQ(player->track(), track) << "resumed, not restarted";
    EXPECT_EQ(page->feed()->totalListened, listened);
}

}  // namespace
