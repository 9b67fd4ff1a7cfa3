/*
 * Drives the shell as main() wires it, with the fixture's player and fake streams and a
 * placeholder home tab, and checks that the floating disc, the song screen it opens, a hall card,
 * a feed page's card and the desktop media widget all agree with the player's state. Each test
 * calls launchShell() before touching app or songScreen(). Stream states reach the player only
 * when a test reports them on the fake stream the player opened, so each test chooses when a song
 * buffers, plays, fails or ends. The widget tests talk to the shell over a private session bus,
 * and every look they read is taken after the clock has settled.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "ResultScreenTestSupport.h"
#include <gio/gio.h>

#include "config/VLConfig.h"
#include "hall/FeedCommentViewController.h"
#include "hall/FeedTracks.h"
#include "hall/HallTableViewDelegate.h"
#include "platform/services/NowPlayingInfoCenter.h"
#include "platform/ui/TableView.h"
#include "settings/SleepCountdown.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/NavigationController.h"
#include "screens/home/SingleResultViewController.h"
#include "kit/ShellServices.h"
#include "shell/AreaWiring.h"
#include "kit/VLController.h"
#include "shell/WexTabBarController.h"
#include "shell/ZorvekAppDelegate.h"
#include "standin/MusicService.h"
#include "support/MprisClient.h"
#include "support/AwaitStream.h"
#include "support/PrivateSessionBus.h"
#include "support/app/PlaceholderViewController.h"
#include "support/snapshot/SnapshotMatcher.h"

namespace {

using resultscreentest::ResultScreenTest;

// The shell as main() wires it (the song screen behind its seams, the test's
// player), with a stand-in home tab so nothing opens the microphone.
class FloatingDiscTest : public ResultScreenTest {
protected:
    // Resets the configuration, takes the shell's own wiring and swaps in the test's player. News,
    // version and notice polling become empty functions, so launch does none of that work. The
    // song screen is installed into the same services before the delegate is built from them.
    void launchShell() {
        VLConfig::resetForTesting();
        auto services = AreaWiring::shellServices();
        // Captures the fixture's shared pointer by value, so every caller of services.player gets
        // the one player the test drives.
        services.player = [p = player] { return p; };
        services.checkNews = [](bool) {};
        services.checkVersion = [] {};
        services.startNoticePoller = [] {};
        SingleResultViewController::installInto(services);
        app = std::make_unique<ZorvekAppDelegate>(services);
        // The placeholder is both the home tab and its search delegate (held weakly); the
        // main-view delegate hook ignores what it is given.
        app->setHomeTabMaker([] {
            auto home = std::make_shared<HomePlaceholderViewController>();
            return HomeTab{home, std::weak_ptr<TabSearchDelegate>(home), [](std::weak_ptr<MainViewDelegate>) {}};
        });
        ASSERT_TRUE(app->didFinishLaunchingWithOptions());
        shellDriver = std::make_unique<platform::TestDriver>(app->window());
    }
    // Stops the player before the driver and app go, then clears the shared VLController's root
    // navigation controller so no later test reaches this shell through the singleton.
    void TearDown() override {
        if (player) player->stop();
        shellDriver.reset();
        app.reset();
        VLController::sharedInstance().setRootNavigationController(nullptr);
        ResultScreenTest::TearDown();
    }
    // Returns null when nothing is presented, when the presented navigation controller is empty,
    // or when its first controller is not a song screen.
    std::shared_ptr<SingleResultViewController> songScreen() const {
        // Presented over the whole window, from the shell's root navigation controller.
        auto nav = std::dynamic_pointer_cast<platform::NavigationController>(
            app->window()->rootViewController()->presentedViewController());
        if (!nav || nav->viewControllers().empty()) return nullptr;
        return std::dynamic_pointer_cast<SingleResultViewController>(nav->viewControllers().front());
    }

    std::unique_ptr<ZorvekAppDelegate> app;
    std::unique_ptr<platform::TestDriver> shellDriver;
};

TEST_F(FloatingDiscTest, ThePlayingSongsCoverShowsOnTheDiscAndATapOpensItsScreen) {
    setLanguage("zh-Hans");
    launchShell();
    auto disc = app->viewController()->floatView();
    EXPECT_TRUE(disc->isHidden()) << "no song yet";

    server->music().setStreamAddress("md5x", server->url("audio/md5x.mp3"));
    player->setPlaylist({song("md5x")}, 0);
    player->play();
    settle();
    // awaitStream yields the fake stream the player opened; only the Playing report moves the
    // player, and with it the disc, to a playing song.
    testsupport::awaitStream(*streams)->report(platform::StreamStatus::Playing);
    ASSERT_TRUE(pumpUntil([&] { return disc->cover()->image()->name() != VelmoFloatView::kCoverPlaceholder; }))
        << "the cover of the playing song never reached the disc";
    settle();
    EXPECT_FALSE(disc->isHidden());
    EXPECT_EQ(disc->ring()->image()->name(), VelmoFloatView::kNormalRing);
    // The snapshot is matched in the snapshots folder next to this source file.
    EXPECT_TRUE(testsupport::matchesSnapshot(*disc, std::filesystem::path(__FILE__).parent_path() / "snapshots",
                                             "float_disc_cover", 2));

    auto tap = shellDriver->tap(disc);
    ASSERT_TRUE(tap.ok) << tap.error;
    settle();
    auto screen = songScreen();
    ASSERT_TRUE(screen) << "a tap on the disc opens the song screen";
    // A screen opened from the disc counts as opened from the recorder, and it shows the song the
    // player holds.
    EXPECT_TRUE(screen->fromRecorder());
    EXPECT_EQ(screen->curTrack()->md5sum(), "md5x");
}

// Eight timed lines, one every four seconds from 00:02.
std::string eightLines() {
    // For i = 0..7 the second is 2 + 4i: 02, 06, 10 … 30. Only i < 2 gives a single digit, so only
    // those get a leading "0", as in "[00:02.00]" and "[00:06.00]".
    std::string lrc = "[ti:Xylophone Song]\n";
    for (int i = 0; i < 8; ++i) lrc += "[00:" + std::string(i < 2 ? "0" : "") + std::to_string(2 + 4 * i) + ".00]line\n";
    return lrc;
}

TEST_F(FloatingDiscTest, TheScreenTheDiscOpensMovesItsLyricOnlyWithThePlayer) {
    setLanguage("zh-Hans");
    launchShell();
    // The lyric is set before the song starts, so the screen opened later can fetch it.
    server->music().setLyrics("md5x", eightLines());
    server->music().setStreamAddress("md5x", server->url("audio/md5x.mp3"));
    player->setPlaylist({song("md5x")}, 0);
    player->play();
    testsupport::awaitStream(*streams)->report(platform::StreamStatus::Playing);
    settle();
    player->stop();  // as the sleep timer does
    settle();

    ASSERT_TRUE(shellDriver->tap(app->viewController()->floatView()).ok);
    settle();
    auto screen = songScreen();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(pumpUntil([&] { return screen->lrcView() && !screen->lrcView()->isHidden(); }))
        << "the lyric shows over the cover";
    const long lit = screen->lrcView()->highlightedRow();
    // Twenty one-second settles: a lyric following a clock at one line every four seconds would
    // pass several lines, so a still lit row shows it follows only the player.
    for (int i = 0; i < 20; ++i) settle(1);
    EXPECT_EQ(screen->lrcView()->highlightedRow(), lit) << "nothing plays: the lit line stays";
    EXPECT_EQ(screen->currentTimeLabel()->text(), "00:00");
}

// A screen opened on the song the player holds shows where the song stands
// and how long it is at once, paused as playing, before any report moves.
TEST_F(FloatingDiscTest, TheScreenTheDiscOpensShowsWhereThePausedSongStandsAndItsLength) {
    setLanguage("zh-Hans");
    launchShell();
    server->music().setStreamAddress("md5x", server->url("audio/md5x.mp3"));
    player->setPlaylist({song("md5x")}, 0);
    player->play();
    auto stream = testsupport::awaitStream(*streams);
    // A length of 200 seconds is 3 minutes 20, hence "03:20" below.
    stream->reportDuration(200);
    stream->report(platform::StreamStatus::Playing);
    // The clock moves 17.4 seconds while the song plays, so its position reads "00:17" and the
    // slider stands at 17.4 / 200 = 0.087.
    advance(17.4);
    player->pause();
    settle();
    ASSERT_TRUE(player->isPause());

    ASSERT_TRUE(shellDriver->tap(app->viewController()->floatView()).ok);
    settle();
    auto screen = songScreen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(player->isPause()) << "opening the screen leaves the song paused";
    EXPECT_TRUE(shellDriver->findByText("00:17")) << "where the song stands, on the screen";
    EXPECT_TRUE(shellDriver->findByText("03:20")) << "the song's length, on the screen";
    EXPECT_EQ(screen->currentTimeLabel()->text(), "00:17");
    EXPECT_EQ(screen->totalTimeLabel()->text(), "03:20");
    EXPECT_NEAR(screen->playSlider()->value(), 17.4 / 200, 0.01) << "the slider stands where the song does";
}

// What each view of the player shows: the song screen's button and spinner,
// a hall card of the song, the disc's ring and the desktop's media widget.
struct Look {
    // True when the song screen's play button shows its pause image, i.e. the screen thinks the
    // song plays.
    bool screenPlays;
    bool screenSpins;
    // True when the hall card's button shows the hall_play image.
    bool cardPlays;
    bool discSpins;
    // The widget's PlaybackStatus over the bus, or empty when the property cannot be read.
    std::string desktop;
    // The defaulted comparison lets EXPECT_EQ compare all five fields at once.
    bool operator==(const Look&) const = default;
};

// Lets gtest print both looks when a step's comparison fails.
std::ostream& operator<<(std::ostream& out, const Look& l) {
    return out << "{screen " << l.screenPlays << " spins " << l.screenSpins << ", card " << l.cardPlays << ", disc "
               << l.discSpins << ", desktop " << l.desktop << "}";
}

TEST_F(FloatingDiscTest, EveryViewOfThePlayerShowsWhatItDoesWhoeverChangedIt) {
    testsupport::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running());
    testsupport::MprisClient widget(bus.address());
    setLanguage("zh-Hans");
    launchShell();
    // The widget can only read and command the player once the shell has registered it on the
    // private bus.
    ASSERT_TRUE(pumpUntil([&] { return widget.playerOnBus(); }));

    // A hall card of the song, as the hall's list shows it.
    auto feed = std::make_shared<DBFeedItem>();
    feed->feedID = "f1";
    feed->musicID = "md5x";
    feed->musicTitle = "Xylophone Song";
    feed->musicArtist = "The Band";
    // The hall list uses the same source and feed id as the track created below, and the same song
    // id.
    auto list = HallTableViewDelegate::initWithType(HallTableViewDelegate::kTypeHall, {}, "src_hall_1");
    list->setFeeds({feed});
    auto table = std::make_shared<platform::TableView>(platform::Rect(0, 0, 320, 568));
    auto card = std::dynamic_pointer_cast<HallTableViewCell>(list->cellForRow(*table, platform::IndexPath{0, 0}));
    ASSERT_TRUE(card);

    auto track = Track::create("Xylophone Song", "The Band", "md5x", server->url("audio/md5x.mp3"), std::nullopt, 0,
                               "src_hall_1", "f1", true);
    // Presenting the screen on this track starts the song; the first step reports Playing on the
    // stream that start opened.
    SingleResultViewController::presentSingleWithTrack(app->window()->rootViewController(), track, false);
    settle();
    auto screen = songScreen();
    ASSERT_TRUE(screen);
    auto disc = app->viewController()->floatView();
    auto look = [&] {
        GVariant* status = widget.property("PlaybackStatus");
        // A missing property gives an empty desktop string; a read variant is released after its
        // string is copied.
        std::string desktop = status ? g_variant_get_string(status, nullptr) : "";
        if (status) g_variant_unref(status);
        return Look{screen->playButton()->image(platform::ControlState::Normal)->name() == "music_pause1@2x",
                    !screen->loadingImageView()->isHidden(), card->play->currentImage()->name() == "hall_play@2x",
                    disc->isSpinning(), desktop};
    };
    // Each start opens a new fake stream, so the last one is the live one.
    auto stream = [&] { return streams->last(); };
    // Remembers the current stream, taps the play button, waits for a new stream to replace it,
    // then reports it playing.
    auto startFromTheButton = [&] {
        auto before = stream();
        ASSERT_TRUE(shellDriver->tap(screen->playButton()).ok);
        ASSERT_TRUE(pumpUntil([&] { return stream() != before; }));
        stream()->report(platform::StreamStatus::Playing);
        settle();
    };
    // The command travels over the bus and its outcome back: wait for what it
    // brings, however long a busy machine takes to carry it.
    auto command = [&](const char* method, const Look& brings) {
        ASSERT_TRUE(widget.call(method));
        // The wait's result is ignored: a look that never arrives shows up as the step's failed
        // comparison.
        pumpUntil([&] { return look() == brings; });
        settle();
    };
    const Look playing{true, false, true, false, "Playing"};
    // A song that waits for its stream plays nothing: the screen's spinner
    // says it waits and its button is not a playing song's, the desktop
    // hears it waiting as a paused song; the card and the disc stay on the
    // way to play (a tap on them pauses it).
    const Look loading{false, true, true, true, "Paused"};
    // Paused and stopped differ only in what the desktop reports.
    const Look paused{false, false, false, false, "Paused"};
    const Look stopped{false, false, false, false, "Stopped"};

    struct Step {
        const char* what;
        std::function<void()> act;
        Look expected;
    };
    // Steps run in this order and each starts where the last left the player; the sleep step, for
    // example, buffers the stream that the desktop just started again.
    const std::vector<Step> steps{
        {"the screen starts it on Wi-Fi and it plays",
         [&] { stream()->report(platform::StreamStatus::Playing); settle(); }, playing},
        {"it buffers", [&] { stream()->report(platform::StreamStatus::Buffering); settle(); }, loading},
        {"it plays again", [&] { stream()->report(platform::StreamStatus::Playing); settle(); }, playing},
        {"the desktop pauses it", [&] { command("Pause", paused); }, paused},
        {"the desktop plays it", [&] { command("PlayPause", playing); }, playing},
        {"the sleep timer stops it while it buffers",
         [&] {
             stream()->report(platform::StreamStatus::Buffering);
             settle();
             // The settle of 1.5 lets the countdown begun with 1 run out, as the step's stopped
             // look requires.
             SleepCountdown::shared().start(1);
             settle(1.5);
         },
         stopped},
        {"the screen's button starts it again", [&] { startFromTheButton(); }, playing},
        {"the track ends in random order", [&] {
             // Random order is set before the stream finishes, so the end of the track meets that
             // mode; the step expects a stopped look.
             player->setRepeatMode(VelmoPlayer::RepeatRandom);
             stream()->finish();
             settle();
         }, stopped},
        {"it starts once more", [&] { startFromTheButton(); }, playing},
        {"its stream fails", [&] {
             stream()->reportError(platform::Error{"test", -1, "broken"});
             settle();
         }, stopped},
    };
    // The first step reports on this stream, so it must exist before the loop starts.
    ASSERT_TRUE(pumpUntil([&] { return stream() != nullptr; })) << "the screen starts the song";
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(look(), step.expected);
    }
}

}  // namespace

namespace {

// The feed page's card and the desktop's media widget, whichever command
// moved the player: the card shows its own song playing, the desktop shows
// "Playing" only with its position moving.
TEST_F(FloatingDiscTest, TheFeedPagesCardAndTheDesktopFollowThePlayerThroughNextAndBack) {
    testsupport::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running());
    testsupport::MprisClient widget(bus.address());
    setLanguage("zh-Hans");
    launchShell();
    ASSERT_TRUE(pumpUntil([&] { return widget.playerOnBus(); }));
    // Replaced with an empty function so no login screen opens over the page while it is driven.
    AppServices::shared().goToLogin = [](const auto&) {};

    std::vector<std::shared_ptr<DBFeedItem>> feeds;
    // Two songs, md5 1 and md5 2, each with its own stream address, so Next and Previous move
    // between real streams.
    for (const char* id : {"1", "2"}) {
        auto feed = std::make_shared<DBFeedItem>();
        feed->feedID = std::string("f") + id;
        feed->musicID = std::string("md5") + id;
        feed->musicTitle = std::string("Song ") + id;
        feed->musicArtist = "The Band";
        server->music().setStreamAddress(*feed->musicID, server->url("audio/" + *feed->musicID + ".mp3"));
        feeds.push_back(feed);
    }
    auto page = std::make_shared<FeedCommentViewController>();
    // The track list starts at the first feed, the page's own song, under the same source.
    page->setTrackList(FeedTracks::buildTrackList(feeds, 0, "src_hall_1"));
    page->setIndexpath(platform::IndexPath{0, 0});
    page->setFeed(feeds[0]);
    page->setSource(std::string("src_hall_1"));
    VLController::sharedInstance().pushViewController(page, false);
    settle();
    ASSERT_TRUE(page->musicPlay());

    auto& center = platform::NowPlayingInfoCenter::defaultCenter();
    // A narrower look for this test, shadowing the one above: the card, the widget's status, and
    // whether the now-playing position moves.
    struct Look {
        bool cardPlays;
        std::string desktop;
        bool moving;
        bool operator==(const Look&) const = default;
    };
    // The status is read first; then two seconds are settled and "moving" means the now-playing
    // elapsed time grew across them, so each look advances the clock.
    auto look = [&] {
        GVariant* status = widget.property("PlaybackStatus");
        std::string desktop = status ? g_variant_get_string(status, nullptr) : "";
        if (status) g_variant_unref(status);
        const double before = center.elapsedSeconds();
        settle(2);
        return Look{page->musicPlay()->image(platform::ControlState::Normal)->name() == "hall_play@2x", desktop,
                    center.elapsedSeconds() > before};
    };
    // A stream answers as a real one does, a moment later: buffering first, then playing.
    streams->setFollowsCommands(false);
    // The first stream a Next starts stalls as a pipeline could under load:
    // it buffers, then says nothing more.
    std::map<platform::FakeStreamingPlayer*, std::pair<int, int>> answered;  // plays, pauses
    bool stallNextStart = false;
    // Up to three rounds on the latest stream. A new play is answered with Buffering, then
    // Playing; a new pause with Paused. With stallNextStart set, the start stays buffering past
    // the player's silent-stream limit and the loop goes round again to answer the stream that
    // replaced it.
    auto answer = [&] {
        for (int round = 0; round < 3; ++round) {
            auto s = streams->last();
            if (!s) return;
            // References into the map entry, so the counts written here persist; a new stream
            // starts at zero.
            auto& [plays, pauses] = answered[s.get()];
            if (s->playCount() > plays) {
                plays = s->playCount();
                s->report(platform::StreamStatus::Buffering);
                settle(0.5);
                if (stallNextStart) {
                    stallNextStart = false;
                    // Settles one second kSilentStreamSeconds + 1 times, one more than the limit.
                    for (int i = 0; i <= int(VelmoPlayer::kSilentStreamSeconds); ++i) settle(1);
                    continue;  // a fresh start replaced it
                }
                s->report(platform::StreamStatus::Playing);
                settle(0.5);
            }
            if (s->pauseCount() > pauses) {
                pauses = s->pauseCount();
                s->report(platform::StreamStatus::Paused);
                settle(0.5);
            }
            return;
        }
    };
    auto waitForPlaying = [&] {
        // Waits up to two seconds for a play not yet answered; operator[] gives a new stream a
        // zero entry. A timeout is not fatal, as answer() then finds nothing to report.
        pumpUntil([&] { return streams->last() && streams->last()->playCount() > answered[streams->last().get()].first; }, 2);
        answer();
        settle();
    };
    // Sends the bus call, lets it arrive, waits for the start it causes, then answers again to
    // catch a pause or a later play.
    auto command = [&](const char* method) {
        ASSERT_TRUE(widget.call(method));
        // An always-false condition just runs the loop for 0.2 so the bus message is delivered.
        pumpUntil([] { return false; }, 0.2);
        settle();
        waitForPlaying();
        answer();
    };
    // This Look has no stream operator, so the failure message prints both looks through this.
    auto describe = [](const Look& l) {
        return std::string("card ") + (l.cardPlays ? "plays" : "stopped") + ", desktop " + l.desktop +
               (l.moving ? " moving" : " still");
    };
    const Look ownSongPlays{true, "Playing", true};
    const Look anotherSongPlays{false, "Playing", true};
    const Look paused{false, "Paused", false};

    struct Step {
        const char* what;
        std::function<void()> act;
        Look expected;
    };
    // The second step sets stallNextStart, so only the first stream after that Next stalls; later
    // steps meet streams that answer normally.
    const std::vector<Step> steps{
        {"the card's button starts its song",
         [&] {
             ASSERT_TRUE(shellDriver->tap(page->musicPlay()).ok);
             waitForPlaying();
         },
         ownSongPlays},
        {"the desktop moves on and the next song's stream stalls",
         [&] {
             stallNextStart = true;
             command("Next");
         },
         anotherSongPlays},
        {"the desktop comes back", [&] { command("Previous"); }, ownSongPlays},
        {"the desktop pauses", [&] { command("Pause"); }, paused},
        {"the desktop plays", [&] { command("Play"); }, ownSongPlays},
        {"the desktop moves on again", [&] { command("Next"); }, anotherSongPlays},
        {"the desktop pauses the other song", [&] { command("PlayPause"); }, paused},
        {"the desktop plays the other song", [&] { command("PlayPause"); }, anotherSongPlays},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // look() itself settles two seconds before it returns.
        auto seen = look();
        EXPECT_TRUE(seen == step.expected) << "saw " << describe(seen) << ", wanted " << describe(step.expected);
    }
}

}  // namespace
