/*
 * Tests the artist page and the similar-songs page against the fixture's local server. The fixture
 * replaces the song-screen factory so a selected row only records the list and track it would
 * open, and it points the store settings at the server. `open()` pushes a page and waits until its
 * request ends with songs loaded. The tests cover row counts, selection, unexpected or cancelled
 * answers, the option sheet's download and store paths, and the biography overlay.
 */
#include <algorithm>

#include "discovery/DiscoveryTestSupport.h"

#include "common/UnreadableAnswer.h"
#include "common/VLError.h"
#include "discovery/ArtistDetailView.h"
#include "discovery/ArtistInfoViewController.h"
#include "discovery/RankViewCell.h"
#include "discovery/SimilarSongViewController.h"
#include "platform/render/ViewRenderer.h"
#include "player/Track.h"
#include "standin/MusicService.h"
#include "standin/SongCatalogue.h"
#include "standin/SongScreenService.h"
#include "standin/StoreService.h"
#include "storage/DBDownloadItem.h"
#include "support/RealTimeBound.h"

using discoverytest::DiscoveryTest;
using nlohmann::json;

namespace {

// Each entry's "image" is "md" plus its index. The similar-songs tests expect that value back as
// the track's md5, so row 4 gives "md4".
json similarSongs(int count) {
    auto list = json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"name", "S" + std::to_string(i)}, {"artist_name", "Band"}, {"image", "md" + std::to_string(i)}});
    return list;
}

}  // namespace

class SongListPagesTest : public DiscoveryTest {
protected:
    void SetUp() override {
        DiscoveryTest::SetUp();
        // Chinese is the default here, so the sheet's download button starts a download. The
        // store-link test switches to "en" to reach the store search instead.
        setLanguage("zh-Hans");
        // Returns a bare controller, so a selected row records the list and track in
        // `opened`/`openedTrack` and shows nothing real. Tests that select several times reset
        // both between selections.
        discovery->makeSongScreen = [this](const std::shared_ptr<TrackList>& list,
                                           const std::shared_ptr<Track>& track) {
            opened = list;
            openedTrack = track;
            return std::make_shared<platform::ViewController>();
        };
        // Points the store search, affiliate and host at the server, so the English download
        // path's requests can be checked there.
        auto& settings = platform::Settings::shared();
        settings.set("service.store_search", server->store().searchAddress());
        settings.set("service.store_affiliate", server->store().affiliateAddress());
        settings.set("service.store_host", server->store().storeHost());
    }

    template <typename Page>
    std::shared_ptr<Page> open(std::shared_ptr<Page> page) {
        nav = show(std::make_shared<platform::ViewController>());
        nav->pushViewController(page, false);
        // Waits for both the request to end and at least one song. A page whose answer holds no
        // songs only returns after the 5 s real-time bound, so callers must serve a non-empty
        // list. `settle` then lets layout finish.
        pumpUntil([&] { return !page->isRequestRunning() && !page->songs().empty(); }, testsupport::realTimeBound(5));
        settle(0.3);
        return page;
    }

    // Kept as a member so the navigation controller outlives `open()`, and later tests can push
    // onto it or pop from it.
    std::shared_ptr<platform::NavigationController> nav;
    std::shared_ptr<TrackList> opened;
    std::shared_ptr<Track> openedTrack;
};

TEST_F(SongListPagesTest, ArtistPageShowsTwentyRowsAndOpensTheWholeList) {
    for (int i = 0; i < 35; ++i)
        server->catalogue().add({"a" + std::to_string(i), "Hot " + std::to_string(i), "The Band", "Al", 0, 0, 0, 0});
    auto page = open(ArtistInfoViewController::create("The Band", std::string("a1")));
    ASSERT_EQ(page->songs().size(), 35u);
    // All 35 songs are loaded, but the table shows only 20 rows.
    EXPECT_EQ(page->tableView()->numberOfRows(0), 20);
    EXPECT_EQ(page->titleLabel()->text(), "The Band");
    // The page asks for the artist by name, not by the md5 "a1" it was created with.
    EXPECT_EQ(server->requestsTo(standin::SongScreenService::kArtistMusicPath).at(0).queryValue("artist"), "The Band");
    auto cell = std::dynamic_pointer_cast<RankViewCell>(page->tableView()->cellForRow({0, 2}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->songName()->text(), "Hot 2");
    // Row 2 opens the whole 35-track list, not just the 20 shown rows, with index 2. Exactly one
    // statistic, "10:a2", is recorded.
    page->didSelectRow(*page->tableView(), {0, 2});
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->tracks().size(), 35u);
    EXPECT_EQ(opened->trackIndex(), 2);
    EXPECT_EQ(openedTrack->md5sum(), "a2");
    EXPECT_EQ(openedTrack->source(), "src_artist");
    EXPECT_EQ(statistics, std::vector<std::string>{"10:a2"});
}

TEST_F(SongListPagesTest, SimilarSongsUseTheImageKeyAndRecordNoStatistic) {
    server->discovery().setSimilar("m 1", similarSongs(30));
    auto page = open(SimilarSongViewController::create("m 1"));
    // The id keeps its space as a query value.
    EXPECT_EQ(server->requestsTo(standin::DiscoveryService::kSimilarPath).at(0).queryValue("id"), "m 1");
    // Unlike the artist page, all 30 rows are shown.
    EXPECT_EQ(page->tableView()->numberOfRows(0), 30);
    page->didSelectRow(*page->tableView(), {0, 4});
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->tracks().size(), 30u);
    EXPECT_EQ(opened->trackIndex(), 4);
    EXPECT_EQ(openedTrack->md5sum(), "md4");
    EXPECT_EQ(openedTrack->source(), "src_similar");
    EXPECT_TRUE(statistics.empty());
}

TEST_F(SongListPagesTest, ARowOpensItsOwnSongWhenElementsBeforeItAreNoSongs) {
    // Two leading elements that are not songs make `songs()` hold 5 elements. Rows 2 to 4 are the
    // songs.
    auto list = json::array({"advert", nullptr});
    for (const auto& song : similarSongs(3)) list.push_back(song);
    server->discovery().setSimilar("m 2", list);
    auto page = open(SimilarSongViewController::create("m 2"));
    ASSERT_EQ(page->songs().size(), 5u);
    struct Case {
        int row;
        std::optional<std::string> md5;
        long index;
    };
    // Rows are tried out of order, so a mapping that depended on the previous selection would
    // fail. Example: row 3 is the second song, so it opens "md1" at index 1 of a list that keeps
    // only the 3 songs.
    for (const auto& c : {Case{3, "md1", 1}, Case{2, "md0", 0}, Case{4, "md2", 2}, Case{0, std::nullopt, 0},
                          Case{1, std::nullopt, 0}}) {
        SCOPED_TRACE(c.row);
        // Cleared so a capture from the previous case cannot satisfy this case's checks.
        opened.reset();
        openedTrack.reset();
        auto cell = std::dynamic_pointer_cast<RankViewCell>(page->tableView()->cellForRow({0, c.row}));
        if (c.md5) {
            ASSERT_TRUE(cell);
            // For "md1", `substr(2)` gives "1`", so the shown name must be "S1".
            EXPECT_EQ(cell->songName()->text(), "S" + c.md5->substr(2));
        }
        page->didSelectRow(*page->tableView(), {0, c.row});
        settle(0.5);
        if (!c.md5) {
            EXPECT_FALSE(opened) << "a row that shows no song opens nothing";
            continue;
        }
        ASSERT_TRUE(opened && openedTrack);
        EXPECT_EQ(openedTrack->md5sum(), *c.md5);
        EXPECT_EQ(opened->trackIndex(), c.index);
        EXPECT_EQ(opened->tracks().size(), 3u);
        // Returns to the page so the next case selects from it again.
        nav->popViewController(false);
        settle(0.5);
    }
}

// A readable answer of another form is an empty list; one that cannot be
// read at all says so.
TEST_F(SongListPagesTest, UnexpectedAnswersLeaveTheListEmptyAndOnlyAnUnreadableOneSaysSo) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"playlist": []})", ""}, {R"({"list": [1]})", ""}, {"[]", ""}, {"oops", UnreadableAnswer::text()}};
    for (const auto& [body, said] : cases) {
        // Each case gets a fresh page shown directly, so no earlier songs or overlay can carry
        // over.
        server->setAnswer(standin::DiscoveryService::kSimilarPath, standin::Answer::text(body));
        auto page = SimilarSongViewController::create("x");
        nav = show(page);
        ASSERT_TRUE(pumpUntil([&] { return !page->isRequestRunning(); }));
        settle(0.3);
        EXPECT_TRUE(page->songs().empty()) << body;
        EXPECT_EQ(overlayText(page->view()), said) << body;
        // The loading window must be gone whether the answer was readable or not.
        EXPECT_FALSE(page->isLoadingWindowShowing());
    }
}

TEST_F(SongListPagesTest, LeavingWhileLoadingCancelsTheRequest) {
    server->hold(standin::DiscoveryService::kSimilarPath);
    auto page = SimilarSongViewController::create("x");
    nav = show(std::make_shared<platform::ViewController>());
    nav->pushViewController(page, false);
    // Waits until the server really holds the request, so the page is covered while the request is
    // in flight.
    ASSERT_TRUE(server->waitUntilHeld(standin::DiscoveryService::kSimilarPath));
    EXPECT_TRUE(page->isRequestRunning());
    // Covering the page with another controller must stop the request synchronously.
    nav->pushViewController(std::make_shared<platform::ViewController>(), false);
    EXPECT_FALSE(page->isRequestRunning());
    // The held answer is then released. It must neither fill the list nor show an error.
    server->release(standin::DiscoveryService::kSimilarPath);
    settle(0.5);
    EXPECT_TRUE(page->songs().empty());
    EXPECT_EQ(overlayText(page->view()), "") << "a cancellation is no error to show";
}

TEST_F(SongListPagesTest, TheSheetOpensAndClosesOnTheCoverEveryTime) {
    server->discovery().setSimilar("x", similarSongs(3));
    auto page = open(SimilarSongViewController::create("x"));
    auto sheet = page->optionSheet();
    // Three rounds show the sheet reopens after each close.
    for (int round = 0; round < 3; ++round) {
        sheet->moreBtnClick(page->songs(), 1);
        ASSERT_TRUE(sheet->optionView());
        // The option view's top edge is at 431 (568 − 137) on every round.
        EXPECT_EQ(sheet->optionView()->frame().minY(), 568 - 137);
        settle(0.4);
        ASSERT_TRUE(driver->tap(sheet->coverView()));
        settle(0.4);
        EXPECT_FALSE(sheet->optionView()) << round;
        // Index 1 of `similarSongs(3)` is "md1". The sheet keeps that track after its view is
        // gone.
        EXPECT_EQ(sheet->curTrack()->md5sum(), "md1") << "the song outlives the sheet";
    }
}

TEST_F(SongListPagesTest, ChineseDownloadStartsOnceWithoutASignIn) {
    server->discovery().setSimilar("x", similarSongs(2));
    auto page = open(SimilarSongViewController::create("x"));
    auto sheet = page->optionSheet();
    sheet->moreBtnClick(page->songs(), 0);
    sheet->downloadBtnClick();
    // The first download creates the entry and records one statistic, "8:md0".
    ASSERT_TRUE(downloads->entryFor(std::string("md0")));
    EXPECT_EQ(statistics, std::vector<std::string>{"8:md0"});
    settle(2);
    // The entry is forced to paused. The second tap must only say it is already downloading, leave
    // the state as it is and record nothing more.
    downloads->entryFor(std::string("md0"))->state = DBDownloadItem::kStatePaused;
    sheet->moreBtnClick(page->songs(), 0);
    sheet->downloadBtnClick();
    EXPECT_EQ(overlayText(page->view()), discovery::text("label_already_in_downloading"));
    EXPECT_EQ(downloads->entryFor(std::string("md0"))->state, DBDownloadItem::kStatePaused) << "not resumed here";
    EXPECT_EQ(statistics.size(), 1u);
}

TEST_F(SongListPagesTest, ADownloadStartedFromTheOptionSheetSaysWhyItStopped) {
    server->discovery().setSimilar("x", similarSongs(1));
    // The song is 3000 bytes, served with a failure that makes the server's answer wrong about the
    // total size.
    server->music().addSong("md0", std::string(3000, 'x'), "md0.mp3");
    server->fail("/audio/md0.mp3", standin::Failure::LyingTotal);
    auto page = open(SimilarSongViewController::create("x"));
    auto sheet = page->optionSheet();
    sheet->moreBtnClick(page->songs(), 0);
    sheet->downloadBtnClick();
    // Waits until the download entry reaches the stopped state. The overlay must then name the
    // bad-answer error.
    ASSERT_TRUE(pumpUntil([&] {
        auto entry = downloads->entryFor(std::string("md0"));
        return entry && entry->state == DBDownloadItem::kStateStopped;
    }));
    settle(0.1);
    EXPECT_EQ(overlayText(page->view()), VLError::errorWithCode(VLError::DownloadBadAnswer).localizedDescription);
}

TEST_F(SongListPagesTest, StoreLinkOpensTheStorePageOrSaysNotFound) {
    setLanguage("en");
    // Only "md0" is in the catalogue, so only the first song can be found in the store.
    server->catalogue().add({"md0", "S0", "Band", "Al", 0, 0, 0, 777});
    server->discovery().setSimilar("x", similarSongs(2));
    auto page = open(SimilarSongViewController::create("x"));
    auto sheet = page->optionSheet();
    sheet->moreBtnClick(page->songs(), 0);
    sheet->downloadBtnClick();
    ASSERT_TRUE(server->waitForRequests(standin::StoreService::kSearchPath));
    auto search = server->requestsTo(standin::StoreService::kSearchPath).at(0);
    // The search term is the artist, then the song name, with at most 5 results.
    EXPECT_EQ(search.queryValue("term"), "Band S0");
    EXPECT_EQ(search.queryValue("limit"), "5");
    // `DiscoveryTest::opened` is the base fixture's list of opened addresses, not this fixture's
    // `opened` track list.
    ASSERT_TRUE(pumpUntil([&] { return !DiscoveryTest::opened.empty(); }));
    EXPECT_NE(DiscoveryTest::opened.front().find(server->store().storeHost()), std::string::npos);

    sheet->moreBtnClick(page->songs(), 1);
    sheet->downloadBtnClick();
    ASSERT_TRUE(pumpUntil([&] { return !sheet->isStoreSearchRunning(); }));
    settle(0.1);
    // "S1" has no catalogue entry, so the search ends with the not-found text.
    EXPECT_EQ(overlayText(page->view()), "No S1's track information on iTunes");
}

TEST_F(SongListPagesTest, BiographyOverlayLoadsOnceAndKeepsItsText) {
    server->discovery().setBiography("The Band", "A long story.");
    // Created without an md5, so the biography request's md5 query is the literal "(null)".
    auto page = open(ArtistInfoViewController::create("The Band", std::nullopt));
    page->photoIVTap();
    auto overlay = page->detailView();
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(pumpUntil([&] { return !overlay->isLoading(); }));
    EXPECT_EQ(overlay->detail()->text(), "A long story.");
    {
        // The page's own bar and title lie under the overlay's 90 % black
        // layer: left of its close button and above its photo nothing is
        // brighter than a tenth of white.
        settle(0.5);
        platform::ViewRenderer renderer{window->bounds().size};
        renderer.render(*window);
        double brightest = 0;
        for (int y = 0; y < 116; ++y)
            for (int x = 0; x < 510; ++x) {
                auto c = renderer.pixel(x, y);
                brightest = std::max({brightest, c.red, c.green, c.blue});
            }
        EXPECT_LE(brightest, 0.11) << "the page's title is not under the overlay";
    }
    auto request = server->requestsTo(standin::DiscoveryService::kBiographyPath).at(0);
    EXPECT_EQ(request.queryValue("md5"), "(null)");
    EXPECT_EQ(request.queryValue("artist"), "The Band");
    // The scroll view's content is the detail label's height plus 20.
    EXPECT_EQ(overlay->detailScrollView()->contentSize().height, overlay->detail()->frame().height() + 20);
    page->detailViewCancelBtnClick();
    settle(0.5);
    // Closing removes the overlay from its superview. Tapping the photo again re-adds the same
    // overlay without a second request.
    EXPECT_FALSE(overlay->superview());
    page->photoIVTap();
    settle(0.5);
    EXPECT_TRUE(overlay->superview());
    EXPECT_EQ(server->requestCount(standin::DiscoveryService::kBiographyPath), 1u);
}

TEST_F(SongListPagesTest, BiographyFailureShowsTheFixedTextAndAnEmptyAnswerShowsNothing) {
    struct Case { std::optional<std::string> body; std::string shown; };
    // The first case sets no biography for "Nobody", so the load fails and shows the fixed text.
    // The second sets an empty one, which shows an empty text. Both must stop the spinner.
    for (const auto& c : {Case{std::nullopt, ArtistDetailView::kFailedText}, Case{std::string(""), ""}}) {
        if (c.body)
            server->discovery().setBiography("Nobody", *c.body);
        // The overlay is built on its own, at 320 × 568. `setMd5Sum` starts its load.
        auto overlay = platform::construct<ArtistDetailView>(platform::Rect(0, 0, 320, 568));
        overlay->setMd5Sum(std::string("m"), "Nobody");
        ASSERT_TRUE(pumpUntil([&] { return !overlay->isLoading(); }));
        EXPECT_EQ(overlay->detail()->text(), c.shown);
        EXPECT_FALSE(overlay->loading()->isAnimating());
    }
}
