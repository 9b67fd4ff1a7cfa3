/*
 * Tests the chart screen against the local server. The fixture serves two charts of four songs
 * each, plus a chart list pointing at them, and it collects every object posted with the
 * show-player notification. Tests show the screen and pump until the tables load. They then page
 * with showPageAtOffset, select or tap rows, scroll tables or advance animation time. Afterwards
 * they check labels, header position, request counts, recorded statistics and snapshots.
 * openLoaded bundles the common wait for both tables, with the first one loaded.
 */
#include "discovery/DiscoveryTestSupport.h"

#include "discovery/RankViewController.h"

#include <cmath>
#include <filesystem>

#include "account/MsgManager.h"
#include "discovery/RankViewCell.h"
#include "player/Track.h"
#include "settings/TopViewCell.h"
#include "support/AnswersHandled.h"
#include "support/snapshot/SnapshotMatcher.h"

using discoverytest::DiscoveryTest;
using nlohmann::json;

class FirstGenerationChartTest : public DiscoveryTest {
protected:
    void SetUp() override {
        DiscoveryTest::SetUp();
        // The token is kept as a field so the observer stays registered for the whole test.
        token = platform::NotificationCenter::defaultCenter().addObserver(
            "kNotificationShowMusicPlayer", [this](const platform::Notification& n) { shown.push_back(n.object); });
        auto songs = json::array();
        // Songs are named S0 to S3 with md5 m0 to m3. Both charts answer with the same list, so a
        // track's chart shows only in its source.
        for (int i = 0; i < 4; ++i)
            songs.push_back({{"name", "S" + std::to_string(i)}, {"artist_name", "A"}, {"md5sum", "m" + std::to_string(i)}});
        server->setJsonAnswer("/chart/a", songs);
        server->setJsonAnswer("/chart/b", songs);
        // The list gives ids 1 and 2 with absolute URLs on the server; the screen builds one table
        // per entry.
        server->setJsonAnswer("/apptest/v1.php/new_ranking/get",
                              json::array({{{"id", 1}, {"url", server->url("chart/a")}, {"title", "First"}},
                                           {{"id", 2}, {"url", server->url("chart/b")}, {"title", "Second"}}}));
    }
    // The screen shown with both charts built and the first one's songs in.
    std::shared_ptr<RankViewController> openLoaded() {
        auto screen = std::make_shared<RankViewController>();
        show(screen);
        // EXPECT rather than ASSERT because the helper returns a value; a timeout fails the test
        // but the screen is still returned.
        EXPECT_TRUE(pumpUntil([&] { return screen->tables().size() == 2 && screen->tables()[0]->loaded(); }));
        settle(0.5);
        return screen;
    }
    // A negative value is how far the header has been pushed up.
    double headerTop(const RankViewController& screen) const { return screen.header()->frame().minY(); }

    std::shared_ptr<platform::ObserverToken> token;
    std::vector<std::shared_ptr<platform::Object>> shown;
};

TEST_F(FirstGenerationChartTest, ChartsLoadWhenShownAndRowsOpenWithThePageSource) {
    auto screen = std::make_shared<RankViewController>();
    show(screen);
    ASSERT_TRUE(pumpUntil([&] { return screen->tables().size() == 2 && screen->tables()[0]->loaded(); }));
    EXPECT_EQ(screen->chartTitleLabel()->text(), "First");
    EXPECT_EQ(screen->pageLabel()->text(), "1/2");
    // Only the visible chart loads: chart b is not requested until its page shows.
    EXPECT_FALSE(screen->tables()[1]->loaded());
    EXPECT_EQ(server->requestCount("/chart/b"), 0u);

    // 320 is one page width, so this offset selects the second chart.
    screen->showPageAtOffset(320);
    ASSERT_TRUE(pumpUntil([&] { return screen->tables()[1]->loaded(); }));
    settle(0.5);
    EXPECT_EQ(screen->chartTitleLabel()->text(), "Second");
    EXPECT_EQ(screen->pageLabel()->text(), "2/2");
    // After paging, the header sits at its collapse limit of -124.
    EXPECT_EQ(screen->header()->frame().minY(), -124);

    // Row 2 of the second table: the source src_rank_1 comes from the table index, the md5 is m2,
    // and statistic code 7 is recorded with it.
    screen->didSelectRow(*screen->tables()[1], {0, 2});
    ASSERT_EQ(shown.size(), 1u);
    auto track = std::dynamic_pointer_cast<Track>(shown[0]);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->source(), "src_rank_1");
    EXPECT_EQ(track->md5sum(), "m2");
    EXPECT_EQ(statistics, std::vector<std::string>{"7:m2"});

    screen->showPageAtOffset(0);
    settle(0.5);
    EXPECT_EQ(server->requestCount("/chart/a"), 1u) << "a loaded chart is not asked again";
}

TEST_F(FirstGenerationChartTest, ChangingChartSlidesTheTitleInAndFlipsThePageLabel) {
    auto screen = std::make_shared<RankViewController>();
    show(screen);
    ASSERT_TRUE(pumpUntil([&] { return screen->tables().size() == 2; }));
    auto title = screen->chartTitleLabel();
    auto page = screen->pageLabel();
    const platform::Rect titleAtRest = title->presentation().frame;

    screen->showPageAtOffset(320);
    auto slide = title->animationForKey(RankViewController::kTitleTransitionKey);
    ASSERT_TRUE(slide) << "the new chart's title comes in from the right";
    EXPECT_EQ(slide->duration, 0.7);
    auto flip = page->animationForKey(RankViewController::kPageTransitionKey);
    ASSERT_TRUE(flip) << "the page label turns over";
    EXPECT_EQ(flip->duration, 0.3);

    // 0.15 s is half of the 0.3 s flip, where the page label's x scale passes near zero, and about
    // a fifth of the 0.7 s slide.
    advance(0.15);  // half-way through the flip, early in the slide
    EXPECT_GT(title->presentation().transform.tx, 20) << "drawn right of its place";
    EXPECT_LT(std::abs(page->presentation().transform.a), 0.2) << "edge-on";
    // 0.15 + 0.6 = 0.75 s, past both durations, so both layers are back at rest.
    advance(0.6);
    EXPECT_EQ(title->presentation().frame, titleAtRest);
    EXPECT_TRUE(title->presentation().transform.isIdentity());
    EXPECT_TRUE(page->presentation().transform.isIdentity());

    // Each transition is made once and used again.
    screen->showPageAtOffset(0);
    // Comparing pointers shows the same animation object is attached again rather than a new one
    // being built.
    EXPECT_EQ(title->animationForKey(RankViewController::kTitleTransitionKey), slide);
    EXPECT_EQ(page->animationForKey(RankViewController::kPageTransitionKey), flip);
}

TEST_F(FirstGenerationChartTest, AnEmptyChartListIsAskedForAgain) {
    // An empty list builds no tables and disables paging; viewWillAppear then requests the list a
    // second time.
    server->setJsonAnswer("/apptest/v1.php/new_ranking/get", json::array());
    auto screen = std::make_shared<RankViewController>();
    show(screen);
    // Waits until the server's answer has been handled, not just sent.
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(*server, "/apptest/v1.php/new_ranking/get"); }));
    settle(0.3);
    EXPECT_TRUE(screen->tables().empty());
    EXPECT_FALSE(screen->chartScrollView()->isScrollEnabled());
    screen->viewWillAppear(false);
    ASSERT_TRUE(server->waitForRequests("/apptest/v1.php/new_ranking/get", 2));
}

// The header follows the current chart's vertical offset, stops with only the
// title row left, and leaves the tables alone while the screen moves them.
TEST_F(FirstGenerationChartTest, TheHeaderFollowsTheCurrentChartUnlessTheScreenIsAnimating) {
    auto screen = openLoaded();
    auto first = screen->tables()[0];
    auto second = screen->tables()[1];
    struct Step {
        double y;
        double top;
    };
    // The header top is -y clamped to [-124, 0]. For example, y 60 gives -60, y 300 stops at -124,
    // and y 30 afterwards goes back to -30.
    for (const Step& step : {Step{60, -60}, Step{124, -124}, Step{30, -30}, Step{300, -124}, Step{90, -90}}) {
        SCOPED_TRACE(step.y);
        first->setContentOffset({0, step.y});
        settle(0.3);
        EXPECT_EQ(headerTop(*screen), step.top);
    }
    // The second table is not current, so its offset is ignored and the header keeps -90 from the
    // last step.
    second->setContentOffset({0, 40});
    EXPECT_EQ(headerTop(*screen), -90) << "only the current chart moves the header";

    // Paging collapses the header; the tables it moves meanwhile do not drag it.
    screen->showPageAtOffset(320);
    EXPECT_TRUE(screen->isAnimating());
    EXPECT_EQ(headerTop(*screen), -124);
    EXPECT_EQ(first->contentOffset().y, 124);
    EXPECT_EQ(second->contentOffset().y, 124);
    advance(RankViewController::kCollapseSeconds);
    settle(0.1);
    EXPECT_FALSE(screen->isAnimating());

    // Back at the top of the current chart: the header is whole again and the
    // other chart returns to its top.
    second->setContentOffset({0, 0});
    EXPECT_EQ(headerTop(*screen), 0);
    EXPECT_TRUE(screen->isAnimating());
    EXPECT_EQ(first->contentOffset().y, 0);
    advance(RankViewController::kTablesToTopSeconds);
    settle(0.1);
    EXPECT_FALSE(screen->isAnimating());
    EXPECT_EQ(headerTop(*screen), 0);
}

TEST_F(FirstGenerationChartTest, TheScreenCountsWhileShownAndItsBannerPagesCarryTheBanner) {
    server->discovery().setBanners(json::array({{{"type_id", 2},
                                                 {"description", "Page"},
                                                 {"content", "http://127.0.0.1:9/w/p"},
                                                 {"pic_url", "http://127.0.0.1:9/p.jpg"}}}));
    auto& counter = *MsgManager::sharedInstance();
    // The count rises by one while the screen is shown and falls back when it disappears, so each
    // check compares against the value taken before.
    const int before = counter.APPCount();
    auto screen = openLoaded();
    EXPECT_EQ(counter.APPCount(), before + 1);
    ASSERT_TRUE(pumpUntil([&] { return screen->banners.size() == 1; }));
    auto page = std::dynamic_pointer_cast<TopViewCell>(screen->pageAtIndex(*screen->bannerPager(), 0));
    ASSERT_TRUE(page) << "a banner page is the banner band's page view";
    // A banner page spans the full 320-point width and is 123 points high.
    EXPECT_EQ(page->frame(), platform::Rect(0, 0, 320, 123));
    EXPECT_EQ(page->type, 2);
    EXPECT_EQ(page->desc, "Page");
    EXPECT_EQ(page->content, "http://127.0.0.1:9/w/p");
    // "?" is used for a banner with no picture address, so a missing value cannot match.
    EXPECT_EQ(page->picUrl, screen->banners[0]->picUrl.value_or("?"));
    EXPECT_TRUE(page->cover()->image()) << "the placeholder until the picture comes";

    screen->viewWillDisappear(false);
    screen->viewDidDisappear(false);
    EXPECT_EQ(counter.APPCount(), before);
    screen->viewWillAppear(false);
    EXPECT_EQ(counter.APPCount(), before + 1);
}

// Through the window: a tapped row opens its song, the more button hands the
// song to the delegate, and the screen looks as laid out.
TEST_F(FirstGenerationChartTest, RowsAndTheirMoreButtonAnswerTapsAndTheScreenMatchesItsSnapshot) {
    // A local delegate that records each track the more button hands over.
    struct Options : RankDelegate {
        std::vector<std::shared_ptr<Track>> asked;
        void showRankOptionsView(const std::shared_ptr<Track>& track) override { asked.push_back(track); }
    };
    auto options = std::make_shared<Options>();
    auto screen = openLoaded();
    screen->delegate = options;
    auto row = visibleCell<RankViewCell>(screen->tables()[0], 1);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->songName()->text(), "S1");
    ASSERT_TRUE(driver->tap(row->more()).ok);
    ASSERT_EQ(options->asked.size(), 1u);
    EXPECT_EQ(options->asked[0]->md5sum(), "m1");
    // The source src_rank_0 ties the track to the first chart; row 1 gives S1 with md5 m1.
    EXPECT_EQ(options->asked[0]->source(), "src_rank_0");
    ASSERT_TRUE(driver->tap(row).ok);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<Track>(shown[0])->md5sum(), "m1");
    EXPECT_EQ(statistics, std::vector<std::string>{"7:m1"});

    // Every cover in before the picture is taken.
    ASSERT_TRUE(pumpUntil([&] {
        for (int i = 0; i < 4; ++i) {
            auto cell = visibleCell<RankViewCell>(screen->tables()[0], i);
            auto image = cell ? cell->songCover()->image() : nullptr;
            if (!image || image->name() == RankViewCell::kPlaceholderCover) return false;
        }
        return true;
    }));
    settle(0.3);
    EXPECT_TRUE(testsupport::matchesSnapshot(*window, std::filesystem::path(__FILE__).parent_path() / "snapshots",
                                             "first_generation_charts", 0.5));
    // The collapsed picture is taken after scrolling the first table 200 points, past the
    // 124-point collapse limit.
    screen->tables()[0]->setContentOffset({0, 200});
    settle(0.3);
    EXPECT_TRUE(testsupport::matchesSnapshot(*window, std::filesystem::path(__FILE__).parent_path() / "snapshots",
                                             "first_generation_charts_collapsed", 0.5));
}
