/*
 * Drives the chart detail screen, VLRanking2ViewController, against a test server that serves
 * chart entries, and checks what its rows show and what taps and the per-row more menu do. The
 * fixture switches to simplified Chinese and collects in shown every object posted with
 * kNotificationShowMusicPlayer. open() registers a chart on the server, builds the matching tag,
 * pushes the screen and pumps until its entries arrive. choose() opens a row's menu and presses
 * one button, settling after each step so the reaction lands before the next check. Inherited
 * fixture state such as user, logins, downloads, statistics and shares shows what each action
 * reached.
 */
#include "discovery/DiscoveryTestSupport.h"

#include "discovery/ArtistInfoViewController.h"
#include "discovery/SimilarSongViewController.h"
#include "discovery/VLRankCells.h"
#include "discovery/VLRanking2ViewController.h"
#include "common/VLError.h"
#include "library/MVListViewController.h"
#include "player/Track.h"
#include "standin/MusicService.h"
#include "storage/DBDownloadItem.h"

using discoverytest::DiscoveryTest;
using nlohmann::json;

namespace {

// Builds count song entries with md5 values m0, m1 and so on; the tendency cycles through i % 3 -
// 1, so rows 0, 1 and 2 get -1, 0 and 1.
json songs(int count) {
    auto list = json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"id", i}, {"md5", "m" + std::to_string(i)}, {"title", "Song " + std::to_string(i)},
                        {"artist", "Band"}, {"tendency", i % 3 - 1}});
    return list;
}

}  // namespace

class ChartScreenTest : public DiscoveryTest {
protected:
    void SetUp() override {
        DiscoveryTest::SetUp();
        setLanguage("zh-Hans");
        // Each object posted to show the player is added to shown, which tests read to see whether
        // a tap started playback and with what; the token is held in a field for the life of the
        // fixture.
        token = platform::NotificationCenter::defaultCenter().addObserver(
            "kNotificationShowMusicPlayer", [this](const platform::Notification& n) { shown.push_back(n.object); });
    }

    std::shared_ptr<VLRanking2ViewController> open(int id, int tagType, int contentType, const json& entries) {
        // The chart's long description becomes the screen's hint, and its url is taken from the
        // server so that the screen fetches this exact chart.
        server->discovery().addChart({id, "Chart", "Long description", "", contentType, "", entries});
        auto tag = std::make_shared<VLRankTag>();
        tag->tagID = id;
        tag->desc1 = "Chart";
        tag->desc2 = "Long description";
        tag->tagType = tagType;
        tag->tagUrl = server->discovery().chartUrl(id);
        auto screen = VLRanking2ViewController::initWithRankTag(tag);
        // The screen is pushed over a blank root in a navigation controller, so pages pushed
        // later, such as the artist page, can be read back from the top of nav.
        nav = show(std::make_shared<platform::ViewController>());
        nav->pushViewController(screen, false);
        // A chart that never loads fails this expectation, but the screen is still returned.
        EXPECT_TRUE(pumpUntil([&] { return !screen->ranks().empty(); }));
        return screen;
    }

    void choose(VLRanking2ViewController& screen, int row, unsigned code) {
        screen.onMoreButtonClicked(row);
        // Settling after the menu opens gives it time to appear before one of its buttons is
        // pressed.
        settle(0.3);
        screen.onMenuButtonClicked(code);
        settle(0.5);
    }

    std::shared_ptr<platform::NavigationController> nav;
    std::shared_ptr<platform::ObserverToken> token;
    std::vector<std::shared_ptr<platform::Object>> shown;
};

TEST_F(ChartScreenTest, SongRowsShowRankTendencyAndOpenTheWholeChart) {
    auto screen = open(7, 1, 1, songs(50));
    EXPECT_EQ(screen->hintLabel()->text(), "Long description");
    auto table = screen->rankTableView();
    auto first = std::dynamic_pointer_cast<VLRankMusicCell>(table->cellForRow({0, 0}));
    ASSERT_TRUE(first);
    // Row 0 shows 01: ranks count from one and are padded to two digits.
    EXPECT_EQ(first->rankLabel()->text(), "01");
    EXPECT_EQ(first->titleLabel()->text(), "Song 0");
    EXPECT_EQ(table->rectForRow({0, 0}).height(), 60);

    // Tapping the fourth row posts one track list that holds all 50 songs at index 3, each tagged
    // with a source built from the chart id.
    screen->didSelectRow(*table, {0, 3});
    ASSERT_EQ(shown.size(), 1u);
    auto list = std::dynamic_pointer_cast<TrackList>(shown[0]);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->tracks().size(), 50u);
    EXPECT_EQ(list->trackIndex(), 3);
    for (const auto& track : list->tracks()) EXPECT_EQ(track->source(), "src_rank_7");
    EXPECT_EQ(list->tracks()[3]->md5sum(), "m3");
}

TEST_F(ChartScreenTest, TendencyAndRankTexts) {
    RankTendencyView view;
    struct Case { int value; bool icon; bool label; const char* text; };
    // Zero shows only the icon, and 202 shows only the label NEW; a rise or fall shows both, with
    // the label giving the size of the change without a sign, so -3 reads 3.
    for (auto c : {Case{0, true, false, ""}, Case{202, false, true, "NEW"}, Case{5, true, true, "5"},
                   Case{-3, true, true, "3"}}) {
        view.setTendency(c.value);
        EXPECT_EQ(!view.icon()->isHidden(), c.icon) << c.value;
        EXPECT_EQ(!view.label()->isHidden(), c.label) << c.value;
        if (c.label) {
            EXPECT_EQ(view.label()->text(), c.text) << c.value;
        }
    }
    VLRankMusicCell cell;
    // setRank takes a zero-based row: 0 gives 01, 8 gives 09, and 99 gives 100, with no padding
    // beyond two digits.
    for (auto [row, text] : {std::pair{0, "01"}, std::pair{8, "09"}, std::pair{99, "100"}}) {
        cell.setRank(row);
        EXPECT_EQ(cell.rankLabel()->text(), text);
    }
}

TEST_F(ChartScreenTest, ArtistChartsOpenTheArtistPageByNameAlone) {
    // Tag type 2 and content type 2 make the rows artist cells, and the only entry carries just a
    // name and a photo.
    auto screen = open(8, 2, 2, json::array({{{"id", 1}, {"artist", "Band"}, {"image", "http://127.0.0.1:9/photo"}}}));
    auto cell = std::dynamic_pointer_cast<VLRankArtistCell>(screen->rankTableView()->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->artistLabel()->text(), "Band");
    screen->didSelectRow(*screen->rankTableView(), {0, 0});
    settle();
    auto page = std::dynamic_pointer_cast<ArtistInfoViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->artistName(), "Band");
    // The artist page is opened by name with no md5 sum, unlike the page opened by the menu's
    // artist button.
    EXPECT_FALSE(page->md5Sum());
}

TEST_F(ChartScreenTest, TheAnswerKindDecidesWhatATapDoes) {
    // The tag says song chart but the answer says content type 2, so the tag type picks the cell
    // class while the answer's kind picks what a tap does; the title is empty because artist
    // entries read no title.
    auto screen = open(9, 1, 2, json::array({{{"id", 1}, {"artist", "Band"}}}));
    auto cell = std::dynamic_pointer_cast<VLRankMusicCell>(screen->rankTableView()->cellForRow({0, 0}));
    ASSERT_TRUE(cell) << "the chart list's kind picks the row";
    EXPECT_EQ(cell->titleLabel()->text(), "");
    screen->didSelectRow(*screen->rankTableView(), {0, 0});
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<ArtistInfoViewController>(nav->topViewController()));
    EXPECT_TRUE(shown.empty());
}

TEST_F(ChartScreenTest, MenuButtonsFollowLanguageAndConfiguration) {
    struct Case { const char* language; bool downloads; std::size_t buttons; };
    // Five buttons appear only with simplified Chinese and downloads enabled; turning off either
    // one gives four.
    for (auto c : {Case{"zh-Hans", true, 5}, Case{"zh-Hans", false, 4}, Case{"en", true, 4}}) {
        setLanguage(c.language);
        enableDownload = c.downloads;
        auto screen = open(7, 1, 1, songs(2));
        EXPECT_EQ(screen->moreMenu()->buttons().size(), c.buttons) << c.language;
    }
}

TEST_F(ChartScreenTest, DownloadNeedsASignInAndNeverQueuesTwice) {
    // The downloads wait for their address: only what the menu says is seen.
    server->hold(standin::MusicService::kStreamLinkPath);
    auto screen = open(7, 1, 1, songs(3));
    // With no signed-in user, the download asks once for a sign-in and queues nothing.
    choose(*screen, 1, VLMoreMenu::kDownload);
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(downloads->allEntrys().empty());

    // After a user is set, the second attempt queues m1 and records a single statistics entry,
    // 8:m1.
    user = SignedInUser{"1", "t", "", "", nullptr, nullptr};
    choose(*screen, 1, VLMoreMenu::kDownload);
    ASSERT_EQ(downloads->allEntrys().count("m1"), 1u);
    EXPECT_EQ(statistics, std::vector<std::string>{"8:m1"});
    // The confirmation names the song as artist, a dash, then the title, followed by a line break.
    EXPECT_NE(overlayText(screen->view()).find("Band-Song 1\n"), std::string::npos);

    struct Case { int state; const char* key; bool resumed; };
    // With the entry already queued, a finished or running download only gets a message, while a
    // paused one is resumed under the add message, which shows up as a change in its state.
    for (auto c : {Case{DBDownloadItem::kStateDownloaded, "label_already_in_downloaded", false},
                   Case{DBDownloadItem::kStateDownloading, "label_already_in_downloading", false},
                   Case{DBDownloadItem::kStatePaused, "label_add_to_download", true}}) {
        downloads->entryFor(std::string("m1"))->state = c.state;
        // Two seconds let the previous overlay clear before the next message is read.
        settle(2);
        choose(*screen, 1, VLMoreMenu::kDownload);
        EXPECT_NE(overlayText(screen->view()).find(discovery::text(c.key)), std::string::npos) << c.key;
        EXPECT_EQ(downloads->entryFor(std::string("m1"))->state != c.state, c.resumed) << c.key;
    }
    // After three more presses there is still one entry and one statistics record, so nothing was
    // queued twice.
    EXPECT_EQ(downloads->allEntrys().size(), 1u);
    EXPECT_EQ(statistics.size(), 1u);
}

TEST_F(ChartScreenTest, ADownloadStartedFromTheMenuSaysWhyItStopped) {
    struct Case {
        const char* what;
        standin::Failure failure;
        long code;
    };
    user = SignedInUser{"1", "t", "", "", nullptr, nullptr};
    // Each case pairs a way for the audio request to fail with the VLError code whose localized
    // text must appear.
    const std::vector<Case> cases{
        {"over the size limit", standin::Failure::Endless, VLError::DownloadTooLarge},
        {"the network failing", standin::Failure::Truncate, VLError::DownloadNetworkFailed},
        {"a file the server cut short", standin::Failure::ShortBody, VLError::DownloadBadAnswer},
    };
    auto screen = open(7, 1, 1, songs(int(cases.size())));
    int row = 0;
    for (const auto& c : cases) {
        const std::string md5 = "m" + std::to_string(row), file = md5 + ".mp3";
        // Each song is 300,000 bytes, and its audio path is set to fail that case's way before the
        // download for that row starts.
        server->music().addSong(md5, std::string(300 * 1000, 'x'), file);
        server->fail(std::string(standin::MusicService::kAudioPrefix) + file, c.failure);
        choose(*screen, row++, VLMoreMenu::kDownload);
        // The endless song runs to the size limit through the stand-in.
        ASSERT_TRUE(pumpUntil([&] { return downloads->entryFor(md5)->state == DBDownloadItem::kStateStopped; },
                              testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds)))
            << c.what;
        settle(0.1);
        // The overlay is read just after the stop, then given two seconds to clear before the next
        // case.
        EXPECT_EQ(overlayText(screen->view()), VLError::errorWithCode(c.code).localizedDescription) << c.what;
        settle(2);
    }
    // A failure while another screen covers the chart is said there, not here.
    const std::string md5 = "m0";
    nav->pushViewController(std::make_shared<platform::ViewController>(), false);
    settle(0.5);
    // The earlier failure on m0 is cleared first, so only the lying total applies to the resumed
    // download.
    server->clearFailure("/audio/m0.mp3");
    server->fail("/audio/m0.mp3", standin::Failure::LyingTotal);
    downloads->resume(downloads->entryFor(md5));
    ASSERT_TRUE(pumpUntil([&] { return downloads->entryFor(md5)->state == DBDownloadItem::kStateStopped; }));
    settle(0.1);
    EXPECT_EQ(overlayText(screen->view()), "");
}

TEST_F(ChartScreenTest, MenuOpensShareArtistSimilarAndVideos) {
    auto screen = open(7, 1, 1, songs(3));
    // Sharing row 2 records only its md5, m2, in shares.
    choose(*screen, 2, VLMoreMenu::kShare);
    EXPECT_EQ(shares, std::vector<std::string>{"m2"});

    // The menu's artist button opens the artist page with the song's md5; each page is popped
    // before the next button, so the top of nav is always the newly opened page.
    choose(*screen, 2, VLMoreMenu::kArtist);
    auto artist = std::dynamic_pointer_cast<ArtistInfoViewController>(nav->topViewController());
    ASSERT_TRUE(artist);
    EXPECT_EQ(artist->md5Sum(), "m2");
    nav->popViewController(false);

    choose(*screen, 2, VLMoreMenu::kSimilar);
    auto similar = std::dynamic_pointer_cast<SimilarSongViewController>(nav->topViewController());
    ASSERT_TRUE(similar);
    EXPECT_EQ(similar->md5sum(), "m2");
    nav->popViewController(false);

    // The video list is opened by the song's title and artist rather than by its md5.
    choose(*screen, 2, VLMoreMenu::kMusicVideo);
    auto videos = std::dynamic_pointer_cast<MVListViewController>(nav->topViewController());
    ASSERT_TRUE(videos);
    EXPECT_EQ(videos->name(), "Song 2");
    EXPECT_EQ(videos->artist(), "Band");
}

TEST_F(ChartScreenTest, SharingIntoTheHallNeedsASignIn) {
    auto screen = open(7, 1, 1, songs(3));
    // After the share button, a weakly held share listener remains, which the test calls directly
    // for the share target and for an error.
    choose(*screen, 0, VLMoreMenu::kShare);
    auto listener = shareListener.lock();
    ASSERT_TRUE(listener);
    // The first call, with no user, only asks for a sign-in; after signing in, the same call
    // pushes the composer for m0.
    listener->onShareToZorvek();
    EXPECT_EQ(logins, 1);
    user = SignedInUser{"1", "t", "", "", nullptr, nullptr};
    listener->onShareToZorvek();
    settle();
    auto composer = std::dynamic_pointer_cast<ShareContentViewController>(nav->topViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->md5sum(), "m0");
    nav->popViewController(false);
    // A share error shows the publish-failed text over the chart.
    listener->onShareError();
    settle(0.1);
    EXPECT_EQ(overlayText(screen->view()), discovery::text("label_publish_fail"));
}

TEST_F(ChartScreenTest, AFailedChartSaysWhyAndStaysEmpty) {
    // The chart request is dropped, so the screen has to show a message and keep no entries; here
    // it is shown without a navigation controller.
    server->fail(std::string(standin::DiscoveryService::kChartPrefix) + "5", standin::Failure::Drop);
    auto tag = std::make_shared<VLRankTag>();
    tag->tagID = 5;
    tag->tagType = 1;
    tag->tagUrl = server->discovery().chartUrl(5);
    auto screen = VLRanking2ViewController::initWithRankTag(tag);
    show(screen);
    ASSERT_TRUE(pumpUntil([&] { return !overlayText(screen->view()).empty(); }));
    EXPECT_TRUE(screen->ranks().empty());
}
