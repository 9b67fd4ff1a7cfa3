#include <gtest/gtest.h>

#include "ResultScreenTestSupport.h"
#include "account/LoginViewController.h"
#include "common/NotKeptAlert.h"
#include "discovery/ArtistDetailView.h"
#include "discovery/ArtistInfoViewController.h"
#include "discovery/SimilarSongViewController.h"
#include "hall/CommentViewController.h"
#include "hall/ShareContentViewController.h"
#include "library/MVListViewController.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Localization.h"
#include "platform/render/ViewRenderer.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/NavigationController.h"
#include "screens/home/HotSongCell.h"
#include "screens/home/SingleFeedView.h"
#include "screens/home/SingleResultViewController.h"
#include "kit/ShellServices.h"
#include "shell/AreaWiring.h"
#include "standin/MusicService.h"
#include "standin/SongScreenService.h"
#include "storage/DatabaseQueue.h"
#include "storage/SocialDatabase.h"
#include "share/VLShareMenu.h"
#include "support/AnswersHandled.h"
#include "support/RefusingStore.h"
#include "support/snapshot/SnapshotMatcher.h"

namespace {

// Reference pictures live beside this source file, so SnapshotsOfBothLayouts compares against the
// same folder wherever the tests run.
const std::filesystem::path kSnapshotDir = std::filesystem::path(__FILE__).parent_path() / "snapshots";

using resultscreentest::ResultScreenTest;

class SingleResultScreenTest : public ResultScreenTest {
protected:
    // The language is set before presenting because the layout follows it: zh-Hans gives the
    // Chinese layout and en the international one, as the tests assert. The result is null when
    // nothing was presented.
    std::shared_ptr<SingleResultViewController> open(const std::shared_ptr<Track>& track, bool fromRecorder,
                                                     const std::string& language) {
        setLanguage(language);
        SingleResultViewController::presentSingleWithTrack(root, track, fromRecorder);
        settle();
        return shown();
    }
    // The song screen is the root controller of the navigation controller presented from root.
    // Later pushes leave it at the front, so this still finds it when another screen is on top.
    std::shared_ptr<SingleResultViewController> shown() {
        auto nav = std::dynamic_pointer_cast<platform::NavigationController>(root->presentedViewController());
        if (!nav) return nullptr;
        return std::dynamic_pointer_cast<SingleResultViewController>(nav->viewControllers().front());
    }
    // Null when root presents nothing, or presents something other than a navigation controller.
    std::shared_ptr<platform::NavigationController> nav() {
        return std::dynamic_pointer_cast<platform::NavigationController>(root->presentedViewController());
    }
    // Call this only while a navigation controller is presented from root, because nav() is
    // dereferenced. The result is null when the top screen is of another type.
    template <class Screen>
    std::shared_ptr<Screen> onTop() {
        return std::dynamic_pointer_cast<Screen>(nav()->topViewController());
    }
    // The text comes from the shared Localization, so an expectation follows whatever language the
    // test last set.
    static std::string localized(const char* key) { return platform::Localization::shared().string(key); }
    // Whether a view with this text (a toast, a label) is in the window.
    bool shows(const std::string& text) const {
        // The search is a depth-first walk over subviews, matching on accessibility text. The
        // std::function is needed so the lambda can call itself.
        std::function<bool(const platform::View&)> holds = [&](const platform::View& v) {
            if (v.accessibilityText() == text) return true;
            for (const auto& sub : v.subviews())
                if (holds(*sub)) return true;
            return false;
        };
        // Any empty text returns false without walking the window.
        return !text.empty() && holds(*window);
    }
    // Signed in as far as the song screen and the hall's screens it opens ask.
    void signIn() {
        // The user carries no social database or queue, so favourites cannot be stored for this
        // user.
        app->currentUser = [] { return std::optional<SignedInUser>(SignedInUser{"u1", "t1", "Me", "", {}, {}}); };
    }
};

// There are three cases. A recorder result waits on network type 4. A list pick on type 4 plays at
// once, which the test name calls Wi-Fi. A list pick on type 2 waits.
TEST_F(SingleResultScreenTest, ChineseLiveResultWaitsWhileAListSongOnWiFiPlaysAtOnce) {
    struct Case {
        bool fromRecorder;
        int network;
        bool plays;
    };
    for (auto c : {Case{true, 4, false}, Case{false, 4, true}, Case{false, 2, false}}) {
        SCOPED_TRACE(::testing::Message() << c.fromRecorder << " " << c.network);
        // Emptying the list first keeps the one-song playlist check true in every pass.
        player->clearPlayList();
        networkType = c.network;
        server->music().setStreamAddress("md5x", server->url("audio/md5x.mp3"));
        // Each case gets its own source, built from the network type and the recorder flag. The
        // first case, for example, is "src_history_41", since true prints as 1.
        auto screen = open(song("md5x", "Xylophone Song", "The Band", 0, "src_history_" + std::to_string(c.network) +
                                                                         std::to_string(c.fromRecorder)),
                           c.fromRecorder, "zh-Hans");
        ASSERT_TRUE(screen);
        EXPECT_TRUE(screen->isChineseLayout());
        EXPECT_EQ(player->playState() != VelmoPlayer::Idle, c.plays);
        EXPECT_EQ(player->playlist().size(), 1u);
        EXPECT_FALSE(screen->prevButton()->isEnabled());  // a one-song list
        EXPECT_FALSE(screen->nextButton()->isEnabled());
        // The screen is dismissed so that the next pass presents a fresh one rather than finding
        // the old one.
        root->dismissViewController(false);
        settle();
    }
}

// The song is already playing when its screen opens, and the screen must neither restart nor stop
// the stream.
TEST_F(SingleResultScreenTest, ReopeningTheSongThePlayerPlaysKeepsItGoing) {
    server->music().setStreamAddress("md5x", server->url("audio/md5x.mp3"));
    auto track = song("md5x");
    player->setPlaylist({track}, 0);
    player->play();
    // The stream starts once the stand-in has answered the play address,
    // which a slow run may not have done within settle()'s pumping.
    ASSERT_TRUE(pumpUntil([&] { return streams->last() != nullptr; }));
    settle();
    // Fake streams report only what the test tells them, so the player reaches Playing only after
    // this.
    streams->last()->report(platform::StreamStatus::Playing);
    settle();
    ASSERT_TRUE(player->isPlaying());
    // Keeping the count from before lets the check after open() prove that the screen issued no
    // stop.
    auto stopsBefore = streams->last()->stopCount();
    auto screen = open(song("md5x"), true, "zh-Hans");
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(streams->last()->stopCount(), stopsBefore);
    EXPECT_EQ(screen->playButton()->image(platform::ControlState::Normal)->name(), "music_pause1@2x");
}

TEST_F(SingleResultScreenTest, ShowsTitleCappedWidthCountsAndTheCoverAddress) {
    const std::string longTitle = "A very long title that does not fit in the bar at all";
    auto screen = open(song("md5x", longTitle), true, "zh-Hans");
    EXPECT_EQ(screen->titleLabel()->text(), longTitle);
    // In the Chinese layout the title is held to a fixed width however long it is. The copy button
    // starts right after it, at x 50 plus that width.
    EXPECT_EQ(screen->titleLabel()->frame().width(), SingleResultViewController::kChineseTitleWidth);
    EXPECT_EQ(screen->titleCopyButton()->frame().minX(), 50 + SingleResultViewController::kChineseTitleWidth);
    EXPECT_EQ(screen->controllArtistLabel()->text(), "The Band");
    EXPECT_DOUBLE_EQ(screen->playOffset(), 500);
    // Signed out in the Chinese layout: no counts request at all.
    EXPECT_TRUE(server->requestsTo(standin::SongScreenService::kSongSnsPath).empty());
}

TEST_F(SingleResultScreenTest, InternationalLayoutCountsStoreAndHotSongs) {
    // Opened from a list, not from the recorder, in English.
    auto screen = open(song("md5x"), false, "en");
    ASSERT_FALSE(screen->isChineseLayout());
    EXPECT_EQ(player->playState(), VelmoPlayer::Idle);  // nothing plays before the play button
    // The numbers come from the catalogue filled in SetUp: md5x has 12 comments, 34 collects and
    // 56 shares. Eight hot songs is the seven "Hot" songs plus md5x itself, all by The Band.
    ASSERT_TRUE(pumpUntil([&] {
        return screen->numCollect() == 34 && screen->hotSongs().size() == 8 && screen->storeTrackViewUrl();
    }));
    settle();
    auto sns = server->requestsTo(standin::SongScreenService::kSongSnsPath);
    ASSERT_EQ(sns.size(), 1u);
    // Signed out, the counts request still goes out, but it carries no token or uid value.
    EXPECT_EQ(sns[0].queryValue("token"), "");
    EXPECT_EQ(sns[0].formValue("uid"), "");
    EXPECT_EQ(screen->numCommentLabel()->text(), "12");
    EXPECT_EQ(screen->numShareLabel()->text(), "56");
    // Eight hot songs arrived, but the table is capped at five rows.
    EXPECT_EQ(screen->numberOfRows(*screen->hotSongTable(), 0), 5);  // never more than five
    EXPECT_FALSE(screen->storeButton()->isHidden());
    EXPECT_DOUBLE_EQ(screen->storeButton()->alpha(), 1);
    // The artist travels percent-encoded.
    auto hot = server->requestsTo(standin::SongScreenService::kArtistMusicPath);
    ASSERT_FALSE(hot.empty());
    EXPECT_EQ(hot[0].queryValue("artist"), "The Band");

    // The store button's URL reaches app->openURL, which the fixture records in opened.
    ASSERT_TRUE(driver->tap(screen->storeButton()).ok);
    ASSERT_TRUE(pumpUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(StoreLinkResolver::hostOf(opened[0]), server->store().storeHost());
    EXPECT_EQ(screen->openedStoreUrl(), opened[0]);
}

TEST_F(SingleResultScreenTest, HotSongsWithOddlyTypedFieldsShowWithoutEndingTheProgram) {
    // The artist answer mixes songs whose fields have the wrong JSON type with elements that are
    // no object at all.
    server->setJsonAnswer(standin::SongScreenService::kArtistMusicPath,
                          nlohmann::json::array({{{"name", nullptr}, {"artist_name", 42}, {"image", "i1"}},
                                                 {{"name", 7}, {"artist_name", {1, 2}}, {"image", nullptr}},
                                                 {{"name", {{"x", 1}}}, {"artist_name", true}},
                                                 "not an object", nullptr, 17, nlohmann::json::array({1}),
                                                 {{"name", "Fine"}, {"artist_name", "Band"}, {"image", "i5"}},
                                                 {{"name", "Sixth"}, {"artist_name", "Band"}}}));
    auto screen = open(song("md5x"), false, "en");
    // Elements that are no song take no row: the five rows are the five songs.
    ASSERT_TRUE(pumpUntil([&] { return !screen->hotSongs().empty(); }));
    auto& table = *screen->hotSongTable();
    std::vector<std::string> names;
    // The rows are read through the table's data-source methods, so the list is checked whether or
    // not the rows are on screen.
    for (int row = 0; row < screen->numberOfRows(table, 0); ++row) {
        auto cell = std::dynamic_pointer_cast<HotSongCell>(screen->cellForRow(table, {0, row}));
        ASSERT_TRUE(cell);
        names.push_back(cell->songName()->text() + "/" + cell->songSinger()->text());
    }
    // Strings are kept, numbers and true become their text, and null, arrays and objects become
    // empty. Trace: null and 42 give "/42", 7 and [1,2] give "7/", {"x":1} and true give "/1". The
    // four non-objects take no row.
    EXPECT_EQ(names, (std::vector<std::string>{"/42", "7/", "/1", "Fine/Band", "Sixth/Band"}));
}

TEST_F(SingleResultScreenTest, AStoreAnswerWithoutResultsKeepsTheButtonHidden) {
    auto screen = open(song("md5h1", "Hot 1"), false, "en");
    ASSERT_TRUE(pumpUntil([&] { return !screen->isStoreSearchRunning(); }));
    settle();
    EXPECT_TRUE(screen->storeButton()->isHidden());
    // With no link found, a buy attempt must open nothing and must not call the affiliate search.
    screen->buyByItunes();  // nothing to buy yet
    settle();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(server->requestsTo("/affiliate/Search.ashx").empty());
}

TEST_F(SingleResultScreenTest, InternationalPlayButtonPlaysAndLeavingStopsTheMusic) {
    server->music().setStreamAddress("md5x", server->url("audio/md5x.mp3"));
    auto screen = open(song("md5x"), false, "en");
    ASSERT_TRUE(driver->tap(screen->playButton()).ok);
    settle();
    EXPECT_NE(player->playState(), VelmoPlayer::Idle);
    // In the international layout, "single_play@2x" is the image shown while the music plays.
    EXPECT_EQ(screen->playButton()->image(platform::ControlState::Normal)->name(), "single_play@2x");
    // Index 1 of the third-party buttons pushes the similar-songs page. Pushing it both stops the
    // player and empties its playlist.
    screen->thirdPartBtnClick(1);  // similar songs: a pushed page stops the music
    settle();
    auto similar = onTop<SimilarSongViewController>();
    ASSERT_TRUE(similar);
    EXPECT_EQ(similar->md5sum(), "md5x");
    EXPECT_EQ(player->playState(), VelmoPlayer::Idle);
    EXPECT_TRUE(player->playlist().empty());
}

TEST_F(SingleResultScreenTest, AHotSongOpensANewSongScreenThatCanPlayIt) {
    auto screen = open(song("md5x"), false, "en");
    ASSERT_TRUE(pumpUntil([&] { return screen->hotSongs().size() == 8; }));
    settle();
    // Calling didSelectRow directly picks row 2, and the next lines expect that row to be md5h2.
    screen->didSelectRow(*screen->hotSongTable(), {0, 2});
    settle();
    auto hot = std::dynamic_pointer_cast<SingleResultViewController>(nav()->topViewController());
    ASSERT_TRUE(hot);
    EXPECT_EQ(hot->curTrack()->md5sum(), "md5h2");
    // The pushed screen holds only the picked song, marked with the hot-song source.
    EXPECT_EQ(hot->curTrack()->source(), SingleResultViewController::kHotSongSource);
    EXPECT_EQ(hot->trackList()->tracks().size(), 1u);
    // The stream address is registered only now, because the stream is looked up when play is
    // pressed.
    server->music().setStreamAddress("md5h2", server->url("audio/md5h2.mp3"));
    hot->onPlayButtonClicked();
    settle();
    EXPECT_EQ(player->track()->md5sum(), "md5h2");
}

TEST_F(SingleResultScreenTest, SignedOutActionsOpenTheLoginAndLocalSongsAreRefused) {
    auto screen = open(song("md5x"), true, "zh-Hans");
    // Signed out, the collect button presents the login in its own navigation controller over the
    // song screen's.
    ASSERT_TRUE(driver->tap(screen->collectButton()).ok);
    settle();
    auto login = std::dynamic_pointer_cast<platform::NavigationController>(nav()->presentedViewController());
    ASSERT_TRUE(login);
    EXPECT_TRUE(std::dynamic_pointer_cast<LoginViewController>(login->topViewController()));
    nav()->dismissViewController(false);
    settle();
    // A signed-out download must add no entry to the download manager.
    screen->onCNDownloadButtonClicked();
    settle();
    EXPECT_TRUE(AppServices::shared().downloads()->allEntrys().empty());  // changes nothing

    root->dismissViewController(false);
    settle();
    // A local song, with source src_local and collect off, is opened from a list.
    auto local = open(song("md5local", "Mine", "Me", 0, "src_local", false), false, "zh-Hans");
    // Menu types 2 to 4 must push nothing for a local song, so the stack keeps only the song
    // screen.
    for (unsigned type : {2u, 3u, 4u}) {
        local->onMenuButtonClicked(type);
        settle();
        EXPECT_EQ(nav()->viewControllers().size(), 1u) << type;
    }
    local->onMenuButtonClicked(5);  // music videos still open
    settle();
    EXPECT_TRUE(onTop<MVListViewController>());
}

TEST_F(SingleResultScreenTest, TheCopyButtonPutsTheTitleOnThePasteboard) {
    // The pasteboard is shared across tests, so it is cleared before and after to keep other
    // tests' text out.
    platform::Pasteboard::general().reset();
    auto screen = open(song("md5x"), true, "zh-Hans");
    ASSERT_TRUE(driver->tap(screen->titleCopyButton()).ok);
    EXPECT_EQ(platform::Pasteboard::general().string(), "Xylophone Song");
    EXPECT_TRUE(shows(localized("music_title_copied")));
    platform::Pasteboard::general().reset();
}

TEST_F(SingleResultScreenTest, RepeatModeCyclesThroughTheMenu) {
    auto screen = open(song("md5x"), true, "zh-Hans");
    // Random is the last mode, so the next press wraps round to RepeatOne, then steps to
    // RepeatAll.
    player->setRepeatMode(VelmoPlayer::RepeatRandom);
    screen->onMenuButtonClicked(VLMoreMenu::kRepeatMode);
    EXPECT_EQ(player->repeatMode(), VelmoPlayer::RepeatOne);
    screen->onMenuButtonClicked(VLMoreMenu::kRepeatMode);
    EXPECT_EQ(player->repeatMode(), VelmoPlayer::RepeatAll);
    // A stored value that is no mode (an old or damaged preferences file).
    for (long stored : {-1L, -2L, -3L, -1000000L, 5L}) {
        SCOPED_TRACE(stored);
        player->setRepeatMode(stored);
        screen->onMenuButtonClicked(VLMoreMenu::kRepeatMode);
        EXPECT_GE(player->repeatMode(), VelmoPlayer::RepeatOne);
        EXPECT_LE(player->repeatMode(), VelmoPlayer::RepeatRandom);
    }
}

// The store refuses what the user just changed (a full disk, a read-only or
// locked file; here a trigger, and a preferences folder that is a file): the
// cause is logged, the user hears it once, and what was stored stays.
TEST_F(SingleResultScreenTest, ARefusedCollectOrRepeatModeIsSaidAndWhatWasStoredStays) {
    // The favourite and its refusal need a real social database for u1, so the current user is
    // given one together with its queue.
    auto queue = SocialDatabase::openQueueForUser("u1");
    auto social = std::make_shared<SocialDatabase>(queue, "u1");
    app->currentUser = [&] { return std::optional<SignedInUser>(SignedInUser{"u1", "t1", "Me", "", social, queue}); };
    int uploads = 0;
    // Counting upload_favorite notifications shows whether a refused change was still sent.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        "upload_favorite", [&](const platform::Notification&) { ++uploads; });
    auto screen = open(song("md5x"), true, "zh-Hans");
    const std::string notKept = localized(NotKeptAlert::kChangeKey);
    struct Case {
        const char* what;
        const char* refused;
        int stored;  // the favourite's status before and after; -1 none
    };
    // Collecting with no row stored (-1) is refused by an insert trigger. Uncollecting a row of
    // status 2 is refused by an update trigger.
    for (const Case& c : {Case{"collect", "BEFORE INSERT", -1}, Case{"uncollect", "BEFORE UPDATE", 2}}) {
        SCOPED_TRACE(c.what);
        if (c.stored >= 0) {
            FavoriteItem item;
            item.md5sum = "md5x";
            item.status = std::uint32_t(c.stored);
            ASSERT_TRUE(social->addFavorite(item));
        }
        ASSERT_TRUE(testsupport::refuseChanges(*queue, c.refused, "feedfavorite"));
        // Standard error is captured only around the tap, so the log checked is the cause this
        // refusal wrote.
        testing::internal::CaptureStderr();
        ASSERT_TRUE(driver->tap(screen->collectButton()).ok);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("disk is full"), std::string::npos) << log;
        EXPECT_TRUE(shows(notKept));
        EXPECT_EQ(social->getFavoriteStatus(std::string("md5x")), c.stored);
        EXPECT_EQ(uploads, 0) << "nothing changed to send";
        testsupport::allowChanges(*queue, "feedfavorite");
        // Two seconds of manual time clear the alert, so the next pass's shows(notKept) cannot see
        // the old one.
        advance(2);  // the alert goes
    }

    auto& defaults = platform::UserDefaults::standard();
    const auto folder = defaults.filePath().parent_path();
    // A plain file is put where the preferences folder was, so saving the repeat mode fails.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(platform::writeFileAtomically(folder, "not a folder"));
    player->setRepeatMode(VelmoPlayer::RepeatOne);
    screen->onMenuButtonClicked(VLMoreMenu::kRepeatMode);
    // The mode changes in memory even though saving it failed.
    EXPECT_EQ(player->repeatMode(), VelmoPlayer::RepeatAll) << "in force for this run";
    EXPECT_TRUE(shows(notKept));
    // The file at the folder's path is removed so that later tests can create the folder again.
    std::filesystem::remove(folder);
}

// The song's counts are on their way when the user unlikes it on its screen
// and the service confirms the unlike (the row goes): the counts, asked
// before, still say the song is liked, and must not store it again as liked
// and in sync, which would never be sent.
TEST_F(SingleResultScreenTest, CountsAskedBeforeAnUnlikeDoNotBringTheSongBack) {
    auto queue = SocialDatabase::openQueueForUser("u1");
    auto social = std::make_shared<SocialDatabase>(queue, "u1");
    app->currentUser = [&] { return std::optional<SignedInUser>(SignedInUser{"u1", "t1", "Me", "", social, queue}); };
    FavoriteItem liked;
    liked.md5sum = "md5x";
    liked.status = FavoriteItem::kStatusInSync;
    ASSERT_TRUE(social->addFavorite(liked));
    const std::string path = standin::SongScreenService::kSongSnsPath;
    server->setJsonAnswer(path, {{"status", 1}, {"total_comment", 0}, {"total_collect", 1}, {"total_share", 0},
                                 {"isCollected", true}});
    // Holding the counts request means its answer arrives only after the unlike has been made and
    // confirmed.
    server->hold(path);
    auto screen = open(song("md5x"), true, "zh-Hans");
    ASSERT_TRUE(server->waitUntilHeld(path));
    ASSERT_TRUE(driver->tap(screen->collectButton()).ok);
    // The tap only marks the favourite as pending removal. The next line plays the service's
    // confirmation by deleting the row.
    ASSERT_EQ(social->getFavoriteStatus(std::string("md5x")), int(FavoriteItem::kStatusRemovalPending));
    social->removeFavorite(std::string("md5x"), FavoriteItem::kStatusRemovalPending);  // the upload, confirmed

    server->release(path);
    // answersHandled waits until the screen has processed the held answer, not just until the
    // answer was sent.
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(*server, path); }));
    settle();
    EXPECT_EQ(social->getFavoriteStatus(std::string("md5x")), -1) << "the unlike stands";
}

// A download from the song screen goes to the process's download manager,
// which fetches the file; the button and a notice follow the end.
TEST_F(SingleResultScreenTest, ADownloadIsFetchedAndTheButtonShowsItDone) {
    signIn();
    server->music().addSong("md5x", std::string(3000, 'a'), "md5x.mp3");
    auto screen = open(song("md5x"), true, "zh-Hans");
    ASSERT_TRUE(driver->tap(screen->downloadButton()).ok);
    auto manager = VelmoDownloadManager::sharedInstance();
    // The entry is read straight after the tap, without pumping, so the tap registers it at once.
    auto entry = manager->entryFor(std::string("md5x"));
    ASSERT_TRUE(entry);
    // The fixture records statistics as code plus ":" plus md5, so this is code 8 for md5x.
    EXPECT_EQ(statistics, std::vector<std::string>{"8:md5x"});
    ASSERT_TRUE(pumpUntil([&] { return entry->state == DBDownloadItem::kStateDownloaded; }));
    settle();
    EXPECT_EQ(platform::readFile(VelmoDownloadManager::pathForDownloadedFile(*entry)), std::string(3000, 'a'));
    EXPECT_EQ(screen->downloadButton()->image(platform::ControlState::Normal)->name(), "music_downloaded@2x");
    EXPECT_TRUE(shows(localized("music_download_finished")));
    EXPECT_TRUE(screen->isDownloaded());

    settle(2);  // the notice gone
    // A second tap reports the song as already downloaded, adds no entry and asks for no second
    // link.
    ASSERT_TRUE(driver->tap(screen->downloadButton()).ok);  // once is enough
    EXPECT_TRUE(shows(localized("label_already_in_downloaded")));
    EXPECT_EQ(manager->allEntrys().size(), 1u);
    EXPECT_EQ(server->requestsTo("/zorvekData/getmp3Link.php").size(), 1u);
}

// The actions on a found song open the screens of the other areas for it.
TEST_F(SingleResultScreenTest, EachActionOpensItsScreenForTheSong) {
    signIn();
    auto screen = open(song("md5x"), true, "zh-Hans");
    screen->onMenuButtonClicked(VLMoreMenu::kArtist);
    settle();
    auto artist = onTop<ArtistInfoViewController>();
    ASSERT_TRUE(artist);
    EXPECT_EQ(artist->artistName(), "The Band");
    EXPECT_EQ(artist->md5Sum(), "md5x");
    // Popping back to the song screen lets each action start from the same stack.
    nav()->popToRootViewController(false);

    screen->onMenuButtonClicked(VLMoreMenu::kMusicVideo);
    settle();
    auto videos = onTop<MVListViewController>();
    ASSERT_TRUE(videos);
    EXPECT_EQ(videos->name(), "Xylophone Song");
    EXPECT_EQ(videos->artist(), "The Band");
    nav()->popToRootViewController(false);

    // A share with a text goes straight to the composer with that text.
    screen->gotoShareWithStr(std::string("a lyric line"));
    settle();
    auto composer = onTop<ShareContentViewController>();
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->shareStr(), "a lyric line");
    nav()->popToRootViewController(false);

    // Without a text the pop-up shows over the screen; its hall button opens the composer.
    screen->onMenuButtonClicked(VLMoreMenu::kShare);
    settle();
    ASSERT_TRUE(screen->shareMenu());
    EXPECT_FALSE(screen->shareMenu()->isHidden());
    EXPECT_EQ(screen->shareMenu()->md5sum(), "md5x");
    screen->shareMenu()->onZorvekButtonClicked();
    settle();
    ASSERT_TRUE(onTop<ShareContentViewController>());
    root->dismissViewController(false);
    settle();

    // The international layout: comments, and the artist overlay with its close button.
    auto international = open(song("md5h1", "Hot 1"), false, "en");
    international->activityBtnClick(0);
    settle();
    auto comments = onTop<CommentViewController>();
    ASSERT_TRUE(comments);
    EXPECT_EQ(comments->objId(), "md5h1");
    EXPECT_EQ(comments->type(), "song");
    const std::string before = international->numCommentLabel()->text();
    // A finished comment raises the shown count by one. The label is read with atoi, so "3" must
    // become "4".
    international->commentCompleteWithIndexPath(std::nullopt);
    EXPECT_EQ(international->numCommentLabel()->text(), std::to_string(std::atoi(before.c_str()) + 1));
    nav()->popToRootViewController(false);
    settle();
    international->thirdPartBtnClick(2);
    settle();
    auto overlay = international->artistDetailView();
    ASSERT_TRUE(overlay);
    // The overlay is added to the navigation controller's view, not to the song screen's, so it
    // covers the top bar too.
    EXPECT_EQ(overlay->superview(), nav()->view());
    EXPECT_DOUBLE_EQ(overlay->alpha(), 1);
    auto tapped = driver->tap(overlay->cancel());
    ASSERT_TRUE(tapped.ok) << tapped.error;
    settle();
    EXPECT_FALSE(overlay->superview());
}

// The artist overlay lies over the whole screen, the song screen's own top
// bar and title included: under its 90 % black layer the white page keeps a
// tenth of its light, and only the overlay's own name, photo, text and close
// button are drawn brighter.
TEST_F(SingleResultScreenTest, TheArtistOverlayDimsTheSongScreensTitleBarLikeTheRestOfThePage) {
    auto screen = open(song("md5h1", "Hot 1", "The Band"), false, "en");
    const auto title = screen->titleLabel();
    ASSERT_TRUE(title);
    // The title runs under the overlay's close button and photo: the part
    // left of the one and above the other.
    auto titleBox = title->convertRectTo(title->bounds(), nullptr);
    // The title box is clipped to the area left of x 255 and above y 58, so it stays clear of the
    // overlay's close button and photo.
    titleBox.size.width = std::min(titleBox.width(), 255 - titleBox.minX());
    titleBox.size.height = std::min(titleBox.height(), 58 - titleBox.minY());
    // Tapping the third-party row tagged kRowTagBase + 2 is what shows the artist overlay checked
    // next.
    auto row = driver->findByTag(SingleResultViewController::kRowTagBase + 2);
    ASSERT_TRUE(row);
    ASSERT_TRUE(driver->tap(row).ok);
    settle();
    auto overlay = screen->artistDetailView();
    ASSERT_TRUE(overlay);

    platform::ViewRenderer renderer{window->bounds().size};
    renderer.render(*window);
    // Each point coordinate is doubled, so a box is scanned at two pixels per point. Rect(245,
    // 388, 10, 8) covers x 490 to 509 and y 776 to 791. The result is the largest colour channel
    // found.
    auto brightest = [&](platform::Rect box) {
        double most = 0;
        for (int y = int(box.minY() * 2); y < int(box.maxY() * 2); ++y)
            for (int x = int(box.minX() * 2); x < int(box.maxX() * 2); ++x) {
                auto c = renderer.pixel(x, y);
                most = std::max({most, c.red, c.green, c.blue});
            }
        return most;
    };
    // The title and the bar beside it, left of the close button.
    EXPECT_LE(brightest(titleBox), 0.11) << "the song's title is not under the overlay's layer";
    EXPECT_LE(brightest(platform::Rect(0, 20, 255, 40)), 0.11);
    // A white page under the black layer should come out near 0.1, within 0.02 either way.
    EXPECT_NEAR(brightest(platform::Rect(245, 388, 10, 8)), 0.1, 0.02) << "the page shows through by more than a tenth";
    const auto name = overlay->name()->convertRectTo(overlay->name()->bounds(), nullptr);
    EXPECT_GT(brightest(name), 0.9) << "the artist's name is not drawn over the layer";
}

TEST_F(SingleResultScreenTest, EachReportRowSendsItsTypeAndATouchOutsideSendsNothing) {
    auto screen = open(song("md5x"), true, "zh-Hans");
    // Row tags 0, 1 and 2 must send these types, in order.
    const char* types[] = {"pic", "listen", "lyric"};
    for (int tag = 0; tag < 3; ++tag) {
        auto tapped = driver->tap(screen->reportButton());
        ASSERT_TRUE(tapped.ok) << tapped.error;
        settle();
        ASSERT_TRUE(screen->feedView());
        // The three row buttons are listed so the loop can pick one by tag.
        auto rows = {screen->feedView()->firBtn(), screen->feedView()->senBtn(), screen->feedView()->thirBtn()};
        ASSERT_TRUE(driver->tap(*(rows.begin() + tag)).ok);
        ASSERT_TRUE(pumpUntil([&] { return server->songScreen().reports().size() == std::size_t(tag + 1); }));
        // Two seconds let the thanks and the mask button go, so the next tap on the report button
        // opens a fresh feed view.
        settle(2);  // the thanks go away
        EXPECT_FALSE(screen->reportMaskButton());
    }
    auto reports = server->songScreen().reports();
    for (int tag = 0; tag < 3; ++tag) {
        EXPECT_EQ(reports[std::size_t(tag)].type, types[tag]);
        // The uuid is whatever the fixture's deviceIdentifier seam returns.
        EXPECT_EQ(reports[std::size_t(tag)].uuid, "device-uuid");
    }
    ASSERT_TRUE(driver->tap(screen->reportButton()).ok);
    settle();
    // A touch at (160, 100), away from the rows, must close the feed view.
    ASSERT_TRUE(driver->tapAt({160, 100}).ok);
    settle();
    EXPECT_FALSE(screen->feedView());
    // The extra 0.2 s gives any stray report time to arrive before the count is checked.
    pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(server->songScreen().reports().size(), 3u);
}

TEST_F(SingleResultScreenTest, TheNotificationAndTheDiscOpenTheScreenThroughTheShellServices) {
    setLanguage("zh-Hans");
    ShellServices services = AreaWiring::shellServices();
    // Installing the song screen fills in the shell services' entry points that the next calls
    // use.
    SingleResultViewController::installInto(services);
    auto list = std::make_shared<TrackList>();
    list->setTracks({song("a", "A"), song("b", "B"), song("c", "C")});
    // Index 2 names the third song, "c".
    list->setTrackIndex(2);
    services.presentSingleWithTrackList(root, list);
    settle();
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->curTrack()->md5sum(), "c");
    EXPECT_FALSE(shown()->fromRecorder());
    EXPECT_TRUE(shown()->nextButton()->isEnabled());
    root->dismissViewController(false);
    settle();
    list->setTrackIndex(7);  // an index that names no song opens nothing
    services.presentSingleWithTrackList(root, list);
    settle();
    EXPECT_FALSE(root->presentedViewController());
    // Opening from the player shows the screen as a recorder result, for song "c".
    services.presentSingleFromPlayer(root);
    settle();
    ASSERT_TRUE(shown());
    EXPECT_TRUE(shown()->fromRecorder());
    EXPECT_EQ(shown()->curTrack()->md5sum(), "c");
}

TEST_F(SingleResultScreenTest, AClosedScreenHearsNothingOfItsRequests) {
    server->hold(standin::SongScreenService::kArtistMusicPath);
    auto screen = open(song("md5x"), false, "en");
    // A weak pointer lets the test see whether anything still keeps the screen alive after the
    // dismissal.
    std::weak_ptr<SingleResultViewController> weak = screen;
    ASSERT_TRUE(server->waitUntilHeld(standin::SongScreenService::kArtistMusicPath));
    screen.reset();
    root->dismissViewController(false);
    settle();
    EXPECT_TRUE(weak.expired());
    // The held answer is released only after the screen is gone, so answering it must touch no
    // freed screen.
    server->release(standin::SongScreenService::kArtistMusicPath);
    pumpUntil([] { return false; }, 0.3);  // nothing to crash into
}

TEST_F(SingleResultScreenTest, SnapshotsOfBothLayouts) {
    for (const char* language : {"zh-Hans", "en"}) {
        SCOPED_TRACE(language);
        auto screen = open(song("md5x"), true, language);
        // Everything the picture shows that comes over the network: the
        // cover (resolved, fetched and decoded off the main thread), the
        // counts (international layout) and the store's answers. A fixed
        // stretch of real time is not enough on a busy machine.
        ASSERT_TRUE(pumpUntil([&] {
            auto cover = screen->coverImageView()->image();
            return cover && cover->name() != SingleResultViewController::kCoverPlaceholder &&
                   !screen->isStoreSearchRunning() && screen->isBuyLinkFinished() &&
                   !screen->isHotSongsRequestRunning() &&
                   (screen->isChineseLayout() || screen->numShareLabel()->text() == "56");
        }));
        settle();
        EXPECT_TRUE(testsupport::matchesSnapshot(*screen->view(), kSnapshotDir,
                                                      std::string("song_screen_") + language, 1));
        root->dismissViewController(false);
        settle();
    }
}

}  // namespace
