/*
 * Drives the chart tab, VLRankingViewController, which asks the test server for banners and for
 * the chart list when it appears, then shows the banners in a paging scroll view and the charts in
 * a table. The fixture uses English, records objects posted to show the player, and adds two
 * charts: song chart 7 and artist chart 8. open() shows a fresh tab in a navigation controller,
 * appearAgain() runs the disappear and appear callbacks to trigger new requests, and
 * waitForAnswers() waits until the server has answered the given totals of banner and chart-list
 * requests. The tests check query values, row texts, taps, how overlapping banner answers are
 * merged, failure handling and the pager's timer.
 */
#include "discovery/DiscoveryTestSupport.h"

#include <cairo.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "discovery/VLRanking2ViewController.h"
#include "discovery/VLRankTagCell.h"
#include "discovery/VLRankingViewController.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/DecodedImage.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "player/Track.h"
#include "settings/ActivityViewController.h"
#include "support/AnswersHandled.h"
#include "support/RealTimeBound.h"
#include "support/SurfacePixels.h"

using discoverytest::DiscoveryTest;
using nlohmann::json;

class ChartTabTest : public DiscoveryTest {
protected:
    void SetUp() override {
        DiscoveryTest::SetUp();
        setLanguage("en");
        token = platform::NotificationCenter::defaultCenter().addObserver(
            "kNotificationShowMusicPlayer", [this](const platform::Notification& n) { shown.push_back(n.object); });
        // Chart 7's fourth text, Top 50, is what its row shows under the name; chart 8 has none.
        server->discovery().addChart({7, "Hot songs", "The week's hits", "Top 50", 1, "", json::array()});
        server->discovery().addChart({8, "Artists", "Who is hot", "", 2, "", json::array()});
    }

    std::shared_ptr<VLRankingViewController> open() {
        auto tab = std::make_shared<VLRankingViewController>();
        nav = show(tab);
        return tab;
    }
    void appearAgain(VLRankingViewController& tab) {
        // Only viewWillAppear is called afterwards, and that is enough to send a new round of
        // requests.
        tab.viewWillDisappear(false);
        tab.viewDidDisappear(false);
        tab.viewWillAppear(false);
    }
    void waitForAnswers(std::size_t banners, std::size_t charts) {
        // The counts are totals since the server started, so later waits pass running numbers, for
        // example 2 and 3 after a third appearance in which only charts are asked for.
        ASSERT_TRUE(pumpUntil([&] {
            return testsupport::answersHandled(*server, standin::DiscoveryService::kBannerPath, banners) &&
                   testsupport::answersHandled(*server, standin::DiscoveryService::kChartListPath, charts);
        }));
        // The short settle lets the handled answers reach the views before the checks.
        settle(0.2);
    }

    std::shared_ptr<platform::NavigationController> nav;
    std::shared_ptr<platform::ObserverToken> token;
    std::vector<std::shared_ptr<platform::Object>> shown;
};

namespace {

// A square picture: a red disc of a fifth of its side on white, as PNG bytes.
std::string squareDiscPng() {
    // A 100 by 100 white surface with a red disc of radius 10, so the disc is 20 pixels wide, a
    // fifth of the side.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_arc(cr, 50, 50, 10, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_destroy(cr);
    // The drawing context is destroyed before encoding and the surface only after, because the PNG
    // is read from the surface.
    std::string bytes = surfacepixels::pngBytes(surface);
    cairo_surface_destroy(surface);
    return bytes;
}

// The red run through the middle of a drawn page, across and down.
std::pair<int, int> discExtent(platform::View& page) {
    // Rendering at scale 1 makes pixel counts match view points.
    platform::ViewRenderer renderer(page.bounds().size, 1);
    renderer.render(page);
    auto red = [&](int x, int y) {
        auto c = renderer.pixel(x, y);
        // A pixel counts as red only when its red is high and its green and blue are low, which
        // leaves out white pixels and edge pixels blended towards white.
        return c.red > 0.8 && c.green < 0.3 && c.blue < 0.3;
    };
    int across = 0, down = 0;
    // Counts red pixels along the middle row and the middle column; for a disc that kept its shape
    // the two counts agree.
    for (int x = 0; x < renderer.pixelWidth(); ++x) across += red(x, renderer.pixelHeight() / 2);
    for (int y = 0; y < renderer.pixelHeight(); ++y) down += red(renderer.pixelWidth() / 2, y);
    return {across, down};
}

}  // namespace

TEST_F(ChartTabTest, ASquareBannerPictureFillsTheBannerWithoutStretching) {
    // A single type 3 banner with no picture gives one page, into which the test then places its
    // own picture.
    server->discovery().setBanners(json::array({{{"type_id", 3}}}));
    auto tab = open();
    waitForAnswers(1, 1);
    auto pager = tab->bannerScrollView();
    ASSERT_EQ(pager->pageCount(), 1);
    auto page = std::dynamic_pointer_cast<platform::ImageView>(tab->pageAtIndex(*pager, 0));
    ASSERT_TRUE(page);
    // As the image loader hands a picture to a view: decoded on its worker.
    auto picture = platform::Image::fromData(squareDiscPng(), 1);
    ASSERT_TRUE(picture);
    platform::decodedSurface(*picture);
    page->setImage(picture);
    // A disc 20 pixels wide in a 100-pixel picture spans more than 40 pixels only if the picture
    // was scaled up at least twice, and equal counts across and down mean it kept its aspect.
    const auto [across, down] = discExtent(*page);
    EXPECT_GT(across, 40) << "the picture is scaled up to the banner's width";
    EXPECT_NEAR(across, down, 3) << "a round cover stays round";
}

TEST_F(ChartTabTest, BothRequestsCarryTheLanguage) {
    struct Case { const char* language; const char* lang; };
    // Simplified Chinese is sent as plain zh, while traditional Chinese and regional English are
    // sent unchanged.
    for (auto c : {Case{"zh-Hans", "zh"}, Case{"zh-Hant", "zh-Hant"}, Case{"en-GB", "en-GB"}}) {
        setLanguage(c.language);
        server->clearLog();
        auto tab = open();
        waitForAnswers(1, 1);
        // The banner request also carries location 1 and type ios, while the chart list names the
        // platform in client_type.
        auto banner = server->requestsTo(standin::DiscoveryService::kBannerPath).at(0);
        EXPECT_EQ(banner.queryValue("lang"), c.lang);
        EXPECT_EQ(banner.queryValue("location"), "1");
        EXPECT_EQ(banner.queryValue("type"), "ios");
        auto charts = server->requestsTo(standin::DiscoveryService::kChartListPath).at(0);
        EXPECT_EQ(charts.queryValue("lang"), c.lang);
        EXPECT_EQ(charts.queryValue("client_type"), "ios");
    }
}

TEST_F(ChartTabTest, ChartRowsShowNameAndSubtitleAndOpenTheChart) {
    auto tab = open();
    waitForAnswers(1, 1);
    ASSERT_EQ(tab->rankTags().size(), 2u);
    auto table = tab->rankTagTableView();
    auto cell = std::dynamic_pointer_cast<VLRankTagCell>(table->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel()->text(), "Hot songs");
    EXPECT_EQ(cell->descLabel()->text(), "Top 50");
    // Chart rows are 63 high, and the subtitle comes from the chart's fourth text, not from its
    // long description.
    EXPECT_EQ(table->rectForRow({0, 1}).height(), 63);
    ASSERT_TRUE(driver->tap(cell));
    settle();
    auto chart = std::dynamic_pointer_cast<VLRanking2ViewController>(nav->topViewController());
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->rankTag()->tagID, 7);
    EXPECT_EQ(chart->titleLabel()->text(), "Hot songs");
}

TEST_F(ChartTabTest, BannersAreAskedForUntilAnAnswerBringsOneButChartsEveryTime) {
    auto tab = open();
    waitForAnswers(1, 1);
    // The first banner answer is empty, so banners are requested again on the next appearance.
    EXPECT_TRUE(tab->banners().empty());
    server->discovery().setBanners(json::array({{{"type_id", 2}, {"description", "Page"}, {"content", "http://127.0.0.1:9/w/p"}}}));
    server->discovery().clearCharts();
    server->discovery().addChart({9, "New", "", "", 1, "", json::array()});
    appearAgain(*tab);
    // On the second appearance both lists are requested again, and the chart rows are replaced by
    // the new list.
    waitForAnswers(2, 2);
    ASSERT_EQ(tab->banners().size(), 1u);
    ASSERT_EQ(tab->rankTags().size(), 1u) << "the rows are replaced";
    EXPECT_EQ(tab->rankTags()[0]->tagID, 9);
    appearAgain(*tab);
    // On the third appearance banners are already present, so only the chart list is requested and
    // banner requests stay at two.
    waitForAnswers(2, 3);
    EXPECT_EQ(server->requestCount(standin::DiscoveryService::kBannerPath), 2u);
    EXPECT_EQ(tab->banners().size(), 1u);
}

TEST_F(ChartTabTest, TwoBannerAnswersArrivingTogetherShowTheBannersOnce) {
    server->discovery().setBanners(json::array({{{"type_id", 2}, {"description", "Page"}, {"content", "http://127.0.0.1:9/w/p"}},
                                                {{"type_id", 2}, {"description", "Two"}, {"content", "http://127.0.0.1:9/w/2"}}}));
    // Holding the banner path lets two requests build up before either one is answered.
    server->hold(standin::DiscoveryService::kBannerPath);
    auto tab = open();
    ASSERT_TRUE(server->waitUntilHeld(standin::DiscoveryService::kBannerPath, 1));
    appearAgain(*tab);  // shown again before the first answer came
    ASSERT_TRUE(server->waitUntilHeld(standin::DiscoveryService::kBannerPath, 2));
    server->release(standin::DiscoveryService::kBannerPath);
    ASSERT_TRUE(pumpUntil([&] { return !tab->banners().empty(); }));
    // Pumping in short steps gives the second answer time to land; its banners must not be added
    // to the two already shown.
    for (int i = 0; i < 25; ++i) pumpUntil([] { return false; }, 0.02);  // the second answer lands
    settle(0.5);
    EXPECT_EQ(tab->banners().size(), 2u);
}

// Two answers in flight that bring different banners: the first to land is
// kept, the later one neither replaces nor joins it.
TEST_F(ChartTabTest, TheFirstBannerAnswerToLandIsKept) {
    const json first = json::array({{{"type_id", 2}, {"description", "Early"}, {"content", "http://127.0.0.1:9/w/e"}}});
    const json later = json::array({{{"type_id", 2}, {"description", "Late one"}, {"content", "http://127.0.0.1:9/w/l"}},
                                    {{"type_id", 2}, {"description", "Late two"}, {"content", "http://127.0.0.1:9/w/m"}}});
    // The counters are shared with the server's answering thread, so they are atomics: served
    // counts banner answers, firstLanded is set by the test once banners are shown, and laterSent
    // is set by the mutator.
    struct Gate {
        std::atomic<int> served{0};
        std::atomic<bool> firstLanded{false}, laterSent{false};
    };
    auto gate = std::make_shared<Gate>();
    // Whichever request is answered first brings the early banners; the other
    // waits until they are on screen, then brings different ones.
    server->setAnswerMutator([gate, first, later](const standin::LoggedRequest& request, standin::Answer answer) {
        if (request.path != standin::DiscoveryService::kBannerPath) return answer;
        // The first banner request to reach the mutator gets the early list, whatever order the
        // held requests are released in.
        if (gate->served++ == 0) return standin::Answer::json(first);
        // The wait is capped at a five-second real-time bound, so a stuck test cannot hold the
        // answering thread forever.
        const auto until = std::chrono::steady_clock::now() + testsupport::realTimeBound(std::chrono::seconds(5));
        while (!gate->firstLanded && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        gate->laterSent = true;
        return standin::Answer::json(later);
    });
    server->hold(standin::DiscoveryService::kBannerPath);
    auto tab = open();
    ASSERT_TRUE(server->waitUntilHeld(standin::DiscoveryService::kBannerPath, 1));
    appearAgain(*tab);
    ASSERT_TRUE(server->waitUntilHeld(standin::DiscoveryService::kBannerPath, 2));
    server->release(standin::DiscoveryService::kBannerPath);
    ASSERT_TRUE(pumpUntil([&] { return !tab->banners().empty(); }));
    // Only from this point may the other answer be sent, so it lands after the early banners are
    // already shown.
    gate->firstLanded = true;
    ASSERT_TRUE(pumpUntil([&] { return gate->laterSent.load(); }));
    for (int i = 0; i < 25; ++i) pumpUntil([] { return false; }, 0.02);  // the later answer lands
    settle(0.5);
    // The mutator is removed before the checks so that later requests get normal answers.
    server->setAnswerMutator(nullptr);
    ASSERT_EQ(tab->banners().size(), 1u);
    EXPECT_EQ(tab->banners()[0]->desc, "Early");
}

TEST_F(ChartTabTest, AFailedChartListKeepsTheRowsAndSaysWhy) {
    auto tab = open();
    waitForAnswers(1, 1);
    // After a good first load, the next chart-list request fails with a server error; the two old
    // rows stay and a message is shown.
    server->fail(standin::DiscoveryService::kChartListPath, standin::Failure::ServerError);
    appearAgain(*tab);
    ASSERT_TRUE(server->waitForRequests(standin::DiscoveryService::kChartListPath, 2));
    ASSERT_TRUE(pumpUntil([&] { return !overlayText(tab->view()).empty(); }));
    EXPECT_EQ(tab->rankTags().size(), 2u);
}

TEST_F(ChartTabTest, BannerTapsOpenTheSongThePageOrNothing) {
    // Types 1, 2 and 3 lead, in order, to playing a song, opening a web page, and doing nothing.
    server->discovery().setBanners(json::array({
        {{"type_id", 1}, {"description", "Song"}, {"content", {{"md5sum", "m1"}, {"title", "T"}, {"artist", "A"}}}},
        {{"type_id", 2}, {"description", "Page title"}, {"content", "http://127.0.0.1:9/w/page"}},
        {{"type_id", 3}, {"description", "Other"}},
    }));
    auto tab = open();
    waitForAnswers(1, 1);
    auto pager = tab->bannerScrollView();
    ASSERT_EQ(pager->pageCount(), 3);

    // A tap on the pager's scroll view acts on the page currently shown.
    ASSERT_TRUE(driver->tap(pager->scrollView()));
    ASSERT_EQ(shown.size(), 1u);
    auto track = std::dynamic_pointer_cast<Track>(shown[0]);
    ASSERT_TRUE(track) << "a single track, not a list";
    EXPECT_EQ(track->md5sum(), "m1");
    // The banner song is posted as a single Track whose source marks the banner, with an empty
    // fid.
    EXPECT_EQ(track->source(), "src_rank_banner");
    EXPECT_EQ(track->fid(), "");

    pager->showNextPage();
    ASSERT_TRUE(driver->tap(pager->scrollView()));
    settle();
    auto page = std::dynamic_pointer_cast<ActivityViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    // The web page gets the banner's link as its url and the banner's description as its title.
    EXPECT_EQ(page->_url(), "http://127.0.0.1:9/w/page");
    EXPECT_EQ(page->_description(), "Page title");
    nav->popViewController(false);

    pager->showNextPage();
    ASSERT_TRUE(driver->tap(pager->scrollView()));
    settle();
    // A type 3 banner leaves the tab on top and posts nothing.
    EXPECT_EQ(nav->topViewController(), tab);
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(ChartTabTest, ThePagerAdvancesEveryFiveSecondsWhileShownAndWraps) {
    server->discovery().setBanners(json::array({{{"type_id", 3}}, {{"type_id", 3}}}));
    auto tab = open();
    waitForAnswers(1, 1);
    auto pager = tab->bannerScrollView();
    // The timer starts when the banners arrive, and two pages are enough for the pager to wrap.
    EXPECT_EQ(pager->currentPage(), 0);
    advance(4.7);  // the answers took 0.2 s of the first 5
    EXPECT_EQ(pager->currentPage(), 0);
    advance(0.1);
    EXPECT_EQ(pager->currentPage(), 1);
    // From the last page the pager returns to the first, and the page control follows.
    advance(5);
    EXPECT_EQ(pager->currentPage(), 0) << "after the last page comes the first";
    EXPECT_EQ(pager->pageControl()->currentPage(), 0);
    // Once the tab has disappeared the timer stops, so twenty seconds later the page has not
    // changed.
    tab->viewWillDisappear(false);
    tab->viewDidDisappear(false);
    advance(20);
    EXPECT_EQ(pager->currentPage(), 0);
    EXPECT_FALSE(pager->isAdvancing());
}
