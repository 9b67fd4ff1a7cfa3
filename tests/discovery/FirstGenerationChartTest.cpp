#include "discovery/DiscoveryTestSupport.h"

#include "discovery/RankViewController.h"

#include <cmath>
#include "player/Track.h"

using discoverytest::DiscoveryTest;
using nlohmann::json;

class FirstGenerationChartTest : public DiscoveryTest {
protected:
    void SetUp() override {
        DiscoveryTest::SetUp();
        token = platform::NotificationCenter::defaultCenter().addObserver(
            "kNotificationShowMusicPlayer", [this](const platform::Notification& n) { shown.push_back(n.object); });
        auto songs = json::array();
        for (int i = 0; i < 4; ++i)
            songs.push_back({{"name", "S" + std::to_string(i)}, {"artist_name", "A"}, {"md5sum", "m" + std::to_string(i)}});
        server->setJsonAnswer("/chart/a", songs);
        server->setJsonAnswer("/chart/b", songs);
        server->setJsonAnswer("/apptest/v1.php/new_ranking/get",
                              json::array({{{"id", 1}, {"url", server->url("chart/a")}, {"title", "First"}},
                                           {{"id", 2}, {"url", server->url("chart/b")}, {"title", "Second"}}}));
    }
    std::shared_ptr<platform::ObserverToken> token;
    std::vector<std::shared_ptr<platform::Object>> shown;
};

TEST_F(FirstGenerationChartTest, ChartsLoadWhenShownAndRowsOpenWithThePageSource) {
    auto screen = std::make_shared<RankViewController>();
    show(screen);
    ASSERT_TRUE(pumpUntil([&] { return screen->tables().size() == 2 && screen->tables()[0]->loaded(); }));
    EXPECT_EQ(screen->chartTitleLabel()->text(), "First");
    EXPECT_EQ(screen->pageLabel()->text(), "1/2");
    EXPECT_FALSE(screen->tables()[1]->loaded());
    EXPECT_EQ(server->requestCount("/chart/b"), 0u);

    screen->showPageAtOffset(320);
    ASSERT_TRUE(pumpUntil([&] { return screen->tables()[1]->loaded(); }));
    settle(0.5);
    EXPECT_EQ(screen->chartTitleLabel()->text(), "Second");
    EXPECT_EQ(screen->pageLabel()->text(), "2/2");
    EXPECT_EQ(screen->header()->frame().minY(), -124);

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

    advance(0.15);  // half-way through the flip, early in the slide
    EXPECT_GT(title->presentation().transform.tx, 20) << "drawn right of its place";
    EXPECT_LT(std::abs(page->presentation().transform.a), 0.2) << "edge-on";
    advance(0.6);
    EXPECT_EQ(title->presentation().frame, titleAtRest);
    EXPECT_TRUE(title->presentation().transform.isIdentity());
    EXPECT_TRUE(page->presentation().transform.isIdentity());

    // Each transition is made once and used again.
    screen->showPageAtOffset(0);
    EXPECT_EQ(title->animationForKey(RankViewController::kTitleTransitionKey), slide);
    EXPECT_EQ(page->animationForKey(RankViewController::kPageTransitionKey), flip);
}

TEST_F(FirstGenerationChartTest, AnEmptyChartListIsAskedForAgain) {
    server->setJsonAnswer("/apptest/v1.php/new_ranking/get", json::array());
    auto screen = std::make_shared<RankViewController>();
    show(screen);
    ASSERT_TRUE(server->waitForRequests("/apptest/v1.php/new_ranking/get"));
    settle(0.3);
    EXPECT_TRUE(screen->tables().empty());
    EXPECT_FALSE(screen->chartScrollView()->isScrollEnabled());
    screen->viewWillAppear(false);
    ASSERT_TRUE(server->waitForRequests("/apptest/v1.php/new_ranking/get", 2));
}
