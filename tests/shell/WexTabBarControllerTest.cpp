/*
 * Tests for the tab bar shell covering touch selection of tabs, popping a tab's stack on a repeat
 * tap, the bar's layout on a 320 by 568 screen, animated hiding and showing with completion
 * blocks, the unread dot, opening the song screen from notifications, remote-control and desktop
 * media commands, and the floating disc's limits, saved height and language-dependent visibility.
 * Each test calls launch() before touching shell(), and animations only finish when the test
 * advances the driver's clock or runs the loop. The fixture's helpers find tabs by their fixed
 * positions in shell()->viewControllers().
 */
#include "platform/audio/FakeStreamingPlayer.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "common/NotKeptAlert.h"
#include "common/ShareUtils.h"
#include "player/Track.h"
#include "player/VelmoPlayer.h"
#include "kit/BaseNavigationViewController.h"
#include "support/app/PlaceholderViewController.h"
#include "shell/ShellTestSupport.h"
#include "support/MprisClient.h"
#include "support/PrivateSessionBus.h"
#include "support/RealTimeBound.h"

using shelltest::ShellTest;

// Fixture whose helpers assume a fixed tab order, with the home tab third; a cast returns null if
// another controller type sits at that position.
class WexTabBarControllerTest : public ShellTest {
protected:
    std::shared_ptr<HomePlaceholderViewController> home() const {
        // Index 2 is the home tab, the one whose repeat tap counts searchClicks and shows the
        // centre label.
        return std::dynamic_pointer_cast<HomePlaceholderViewController>(shell()->viewControllers()[2]);
    }
    std::shared_ptr<BaseNavigationViewController> tabStack(std::size_t i) const {
        // Returns null for a tab that is not a BaseNavigationViewController; i must be a valid tab
        // index.
        return std::dynamic_pointer_cast<BaseNavigationViewController>(shell()->viewControllers()[i]);
    }
    // A desktop command and the status it changes cross a bus daemon of
    // their own, a process that waits for the processor with every other on
    // a busy machine, and the song's address comes from the stand-in: the
    // bound only ends a command that never arrives.
    static constexpr double kBusWait = testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds);
    // Item views are tagged kItemTagBase plus their index, so tapItem(2) taps the centre item; the
    // result converts to bool inside ASSERT_TRUE.
    platform::DriverResult tapItem(std::size_t i) { return driver->tapTag(WexTabBarController::kItemTagBase + int(i)); }
    // Launches the shell with a player of its own, on streams that stand in
    // for the network.
    std::shared_ptr<VelmoPlayer> launchWithAPlayer() {
        // The player is built on FakeStreamingPlayerFactory streams and installed in services
        // before launch(), so the shell built there gets this same instance; the lambda's copy of
        // the shared pointer keeps it alive.
        auto player = VelmoPlayer::create(std::make_shared<platform::FakeStreamingPlayerFactory>());
        services.player = [player] { return player; };
        launch();
        return player;
    }
};

// The centre label is shown only while tab 2 is selected; a tap on item 2 from another tab just
// selects it, and only a second tap on the already shown home tab counts as a search click.
TEST_F(WexTabBarControllerTest, TouchesSelectTabsAndTheCentreLabelFollowsTheHomeTab) {
    launch();
    ASSERT_TRUE(driver->tapText("Hall"));
    EXPECT_EQ(shell()->selectedIndex(), 0u);
    EXPECT_TRUE(shell()->tabBar()->centerLabel()->isHidden());
    EXPECT_TRUE(tabStack(0)->isVisible());
    EXPECT_FALSE(home()->isVisible());
    EXPECT_TRUE(driver->findByText("Hall") != nullptr);

    ASSERT_TRUE(tapItem(2));  // from another tab: only selects
    EXPECT_EQ(shell()->selectedIndex(), 2u);
    EXPECT_FALSE(shell()->tabBar()->centerLabel()->isHidden());
    EXPECT_EQ(home()->searchClicks(), 0);

    // Confirms the home screen's content is up before the repeat tap.
    EXPECT_TRUE(driver->findByText("Tap to listen"));
    ASSERT_TRUE(tapItem(2));  // again on the shown home tab
    EXPECT_EQ(home()->searchClicks(), 1);
    EXPECT_EQ(shell()->selectedIndex(), 2u);
    EXPECT_TRUE(home()->isVisible());
}

// Pushes two screens over the Charts root (3 controllers), then checks that tapping the shown tab
// pops back to 1, and that a further tap at the root changes nothing.
TEST_F(WexTabBarControllerTest, TappingTheShownTabReturnsItsStackToTheFirstScreen) {
    launch();
    ASSERT_TRUE(driver->tapText("Charts"));
    auto stack = tabStack(1);
    stack->pushViewController(std::make_shared<PlaceholderViewController>(), false);
    stack->pushViewController(std::make_shared<PlaceholderViewController>(), false);
    ASSERT_EQ(stack->viewControllers().size(), 3u);

    ASSERT_TRUE(driver->tapText("Charts"));
    // The pop is animated; the extra 0.05 s makes sure the transition has ended before counting.
    driver->advance(platform::NavigationController::kTransitionDuration + 0.05);
    EXPECT_EQ(stack->viewControllers().size(), 1u);
    EXPECT_EQ(shell()->selectedIndex(), 1u);
    EXPECT_TRUE(shell()->tabBar()->centerLabel()->isHidden());

    ASSERT_TRUE(driver->tapText("Charts"));  // already there: nothing changes
    EXPECT_EQ(stack->viewControllers().size(), 1u);
    EXPECT_EQ(shell()->selectedIndex(), 1u);
}

TEST_F(WexTabBarControllerTest, BarLaysItsItemsOutForThe320PointScreen) {
    launch();
    auto bar = shell()->tabBar();
    delegate->window()->layoutTree();
    // A 66-point bar at the bottom of a 568-point screen starts at y 502.
    EXPECT_EQ(bar->frame(), platform::Rect(0, 568 - 66, 320, 66));
    struct Slot {
        std::size_t index;
        platform::Rect frame;
    };
    // Four side items are 55 wide and start 18 below the bar's top; the raised centre item is 74
    // wide at x 123, so its middle is 123 + 37 = 160, the screen's centre, leaving 13-point gaps
    // to 110 and to 210.
    for (const auto& slot : {Slot{0, {0, 18, 55, 48}}, Slot{1, {55, 18, 55, 48}}, Slot{2, {123, 0, 74, 65.5}},
                             Slot{3, {210, 18, 55, 48}}, Slot{4, {265, 18, 55, 48}}})
        EXPECT_EQ(item(slot.index)->frame(), slot.frame) << slot.index;
    // The content view reaches 568 - 66 + 18 = 520, down to the side items' top, so it runs under
    // the bar's transparent upper strip.
    EXPECT_EQ(shell()->contentView()->frame(), platform::Rect(0, 0, 320, 568 - 66 + 18));

    // Zero and negative widths are refused and the width stays 55.
    for (double refused : {0.0, -3.0}) {
        bar->setItemWidth(refused);
        EXPECT_EQ(bar->itemWidth(), 55);
    }
    EXPECT_EQ(bar->minimumContentHeight(), 66);
    // Setting item 4's height to 40 changes the bar's minimumContentHeight from 66 to 40.
    item(4)->setItemHeight(40);
    EXPECT_EQ(bar->minimumContentHeight(), 40);
}

TEST_F(WexTabBarControllerTest, HidingTheBarRunsTheBlockAfterTheAnimation) {
    launch();
    int done = 0;
    // The hide moves the frame to y 568 at once, but the block and the hidden flag wait for the
    // animation's end.
    shell()->hiddenTabBar(true, [&] { ++done; });
    EXPECT_EQ(shell()->tabBar()->frame().minY(), 568);
    EXPECT_EQ(done, 0);
    driver->advance(WexTabBarController::kTabBarAnimationSeconds + 0.01);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(shell()->tabBar()->isHidden());
    // With the bar gone the content view is 568 + 7 = 575 high.
    EXPECT_EQ(shell()->contentView()->frame().height(), 568 + 7);

    // Showing unhides the bar and puts it back at y 502 immediately; its block runs between 0.1
    // and 0.3 s later.
    shell()->hiddenTabBar(false, [&] { ++done; });
    EXPECT_FALSE(shell()->tabBar()->isHidden());
    EXPECT_EQ(shell()->tabBar()->frame().minY(), 568 - 66);
    driver->advance(0.1);
    EXPECT_EQ(done, 1);
    driver->advance(0.2);
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(shell()->isTabBarHidden());
}

// A show asked for while the bar slides away wins: the hide's end neither
// hides the bar nor runs the hide's block, animated show or not.
TEST_F(WexTabBarControllerTest, ShowingTheBarDuringItsHideKeepsItShown) {
    launch();
    // Each round starts an animated hide, asks for a show 0.05 s into it, then checks after 1 s
    // that the bar is still usable.
    for (bool animatedShow : {true, false}) {
        int hideDone = 0, showDone = 0;
        shell()->setTabBarHidden(true, true, [&] { ++hideDone; });
        driver->advance(0.05);
        shell()->setTabBarHidden(false, animatedShow, [&] { ++showDone; });
        driver->advance(1);
        EXPECT_EQ(hideDone, 0) << animatedShow;
        EXPECT_EQ(showDone, 1) << animatedShow;
        EXPECT_FALSE(shell()->tabBar()->isHidden()) << animatedShow;
        // A tap on item 0 only succeeds if the bar really takes touches.
        EXPECT_TRUE(driver->tapTag(WexTabBarController::kItemTagBase).ok) << animatedShow;
        EXPECT_EQ(shell()->selectedIndex(), 0u) << animatedShow;
        // Selects the home tab again so the next round starts from the same state.
        ASSERT_TRUE(driver->tapTag(WexTabBarController::kItemTagBase + 2).ok);
    }
}

// The dot sits on item 3; before each post the fixture's newVersion and unreadNews flags are set,
// and the dot's visibility after the post must match the expected value.
TEST_F(WexTabBarControllerTest, UnreadDotFollowsTheChecks) {
    launch();
    auto dot = shell()->moreNotifySpot();
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->superview(), item(3));
    EXPECT_TRUE(dot->isHidden());
    auto& centre = platform::NotificationCenter::defaultCenter();
    struct Case {
        const char* notification;
        bool version, news, shown;
    };
    for (const auto& c : {Case{"check_app_version", true, false, true}, Case{"update_msg", false, false, false},
                          Case{"check_news", false, true, true}, Case{"update_notice", false, false, false}}) {
        newVersion = c.version;
        unreadNews = c.news;
        centre.post(c.notification);
        EXPECT_EQ(!dot->isHidden(), c.shown) << c.notification;
    }
}

TEST_F(WexTabBarControllerTest, SongScreenOpensOnlyForATrackOrATrackList) {
    std::vector<std::string> opened;
    // The presenter must be the shell itself; each call is recorded as a string so order and
    // payload can be compared.
    services.presentSingleWithTrack = [&](const auto& presenter, const std::shared_ptr<Track>& track) {
        EXPECT_EQ(presenter, std::static_pointer_cast<platform::ViewController>(shell()));
        opened.push_back("track " + track->md5sum().value_or(""));
    };
    services.presentSingleWithTrackList = [&](const auto&, const std::shared_ptr<TrackList>& list) {
        opened.push_back("list " + std::to_string(list->tracks().size()));
    };
    launch();
    auto track = Track::create("T", "A", std::string("md5x"), std::nullopt, std::nullopt, 0, std::nullopt,
                               std::nullopt, true);
    auto list = std::make_shared<TrackList>();
    list->setTracks({track, track});
    auto& centre = platform::NotificationCenter::defaultCenter();
    // Four posts, but only the Track and TrackList payloads open a screen; a plain Object and a
    // post without payload are ignored.
    centre.post("kNotificationShowMusicPlayer", track);
    centre.post("kNotificationShowMusicPlayer", list);
    centre.post("kNotificationShowMusicPlayer", std::make_shared<platform::Object>());
    centre.post("kNotificationShowMusicPlayer");
    EXPECT_EQ(opened, (std::vector<std::string>{"track md5x", "list 2"}));
}

TEST_F(WexTabBarControllerTest, RemoteControlReachesThePlayerAlsoBehindAPushedScreen) {
    auto player = launchWithAPlayer();
    std::vector<std::shared_ptr<Track>> tracks;
    for (const char* md5 : {"a", "b", "c"})
        tracks.push_back(Track::create(md5, "artist", std::string(md5), server.url(std::string("songs/") + md5 + ".mp3"),
                                       std::nullopt, 0, std::string("src_history"), std::nullopt, true));
    // Playback starts at index 0 of tracks a, b, c.
    player->setPlaylist(tracks, 0);
    auto& remote = platform::RemoteControlCenter::shared();
    ASSERT_TRUE(remote.isReceiving());
    struct Case {
        platform::RemoteControlEvent event;
        long index;
    };
    // Next goes 0 to 1 to 2, TogglePlayPause leaves the index at 2, and Previous goes back to 1.
    for (const auto& c : {Case{platform::RemoteControlEvent::NextTrack, 1}, Case{platform::RemoteControlEvent::NextTrack, 2},
                          Case{platform::RemoteControlEvent::TogglePlayPause, 2},
                          Case{platform::RemoteControlEvent::PreviousTrack, 1}}) {
        remote.send(c.event);
        EXPECT_EQ(player->curIndex(), c.index) << platform::toString(c.event);
    }

    // A screen pushed over the shell (a feed page) handles no remote events
    // itself: the song still answers them.
    VLController::sharedInstance().pushViewController(std::make_shared<PlaceholderViewController>(), false);
    // Lets the push settle before sending, so the pushed screen is the one on top.
    loop().runOnce();
    EXPECT_TRUE(remote.send(platform::RemoteControlEvent::NextTrack));
    // Next from index 1 reaches 2 even behind the pushed screen.
    EXPECT_EQ(player->curIndex(), 2);
}

// The desktop's media widget sees the song play and pauses it with PlayPause.
TEST_F(WexTabBarControllerTest, TheDesktopsPlayPauseCommandPausesThePlayingSong) {
    // The private bus keeps the desktop media traffic away from the machine's own session bus.
    testsupport::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running());
    testsupport::MprisClient widget(bus.address());
    auto player = launchWithAPlayer();
    // Waits for the player to appear on the bus before playing, so the widget sees the status
    // change.
    ASSERT_TRUE(pumpUntil([&] { return widget.playerOnBus(); }, kBusWait));
    player->setPlaylist({Track::create("a", "artist", std::string("a"), server.url("songs/a.mp3"), std::nullopt, 0,
                                       std::string("src_history"), std::nullopt, true)},
                        0);
    player->play();
    ASSERT_TRUE(pumpUntil([&] {
        // iterate() processes the widget's bus messages; statuses fills only through it.
        widget.iterate();
        return player->isPlaying() && !widget.statuses.empty() && widget.statuses.back() == "Playing";
    }, kBusWait));

    ASSERT_TRUE(widget.call("PlayPause"));
    ASSERT_TRUE(pumpUntil([&] {
        widget.iterate();
        return player->isPause() && widget.statuses.back() == "Paused";
    }, kBusWait));
    player->stop();
}

// A song started on a screen pushed over the shell (a feed's page, started
// from its card) answers the desktop's Pause, PlayPause and Stop.
TEST_F(WexTabBarControllerTest, TheDesktopsCommandsReachTheSongStartedOnAPushedScreen) {
    // Same as the previous test, but a screen is pushed before the playlist is set.
    testsupport::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running());
    testsupport::MprisClient widget(bus.address());
    auto player = launchWithAPlayer();
    ASSERT_TRUE(pumpUntil([&] { return widget.playerOnBus(); }, kBusWait));
    VLController::sharedInstance().pushViewController(std::make_shared<PlaceholderViewController>(), false);
    loop().runOnce();
    player->setPlaylist({Track::create("a", "artist", std::string("a"), server.url("songs/a.mp3"), std::nullopt, 0,
                                       std::string("src_hall_1"), std::string("f1"), true)},
                        0);
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return player->isPlaying(); }, kBusWait));
    struct Case {
        const char* command;
        int state;
        const char* status;
    };
    // Order matters: PlayPause from Paused must give Playing, and Stop comes last because it ends
    // playback.
    for (const auto& c : {Case{"Pause", VelmoPlayer::Paused, "Paused"}, Case{"PlayPause", VelmoPlayer::Playing, "Playing"},
                          Case{"Stop", VelmoPlayer::Idle, "Stopped"}}) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(widget.call(c.command));
        EXPECT_TRUE(pumpUntil([&] {
            widget.iterate();
            return player->playState() == c.state && !widget.statuses.empty() && widget.statuses.back() == c.status;
        }, kBusWait));
    }
}

namespace {

// Takes the remote events while shown, as the Chinese song screen does: it
// starts receiving when it will appear, before the shell below it has
// disappeared.
class RemoteControlledScreen : public platform::ViewController {
public:
    // Starts receiving and registers a handler when about to appear, before the shell beneath has
    // disappeared.
    void viewWillAppear(bool animated) override {
        platform::ViewController::viewWillAppear(animated);
        auto& remote = platform::RemoteControlCenter::shared();
        remote.beginReceivingRemoteControlEvents();
        registration_ = remote.addHandler([this](platform::RemoteControlEvent event) { received.push_back(event); });
    }
    void viewDidDisappear(bool animated) override {
        platform::ViewController::viewDidDisappear(animated);
        // Dropping the registration ends this screen's handling once it has left the screen.
        registration_.reset();
    }
    std::vector<platform::RemoteControlEvent> received;

private:
    // Held from viewWillAppear until viewDidDisappear resets it.
    std::shared_ptr<platform::RemoteControlCenter::Registration> registration_;
};

}  // namespace

TEST_F(WexTabBarControllerTest, AScreenOpenedOverTheShellKeepsTheRemoteEventsItAskedFor) {
    launch();
    auto& remote = platform::RemoteControlCenter::shared();
    // Opening twice shows that after the pop the shell takes the events back and a new screen can
    // take them again.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        auto screen = std::make_shared<RemoteControlledScreen>();
        VLController::sharedInstance().pushViewController(screen, false);
        loop().runOnce();
        EXPECT_TRUE(remote.send(platform::RemoteControlEvent::Pause));
        // The Pause reaches the pushed screen's handler exactly once.
        EXPECT_EQ(screen->received, std::vector<platform::RemoteControlEvent>{platform::RemoteControlEvent::Pause});
        VLController::sharedInstance().rootNavigationController()->popViewController(false);
        loop().runOnce();
        EXPECT_TRUE(remote.isReceiving()) << "the shell takes them back";
    }
}

TEST_F(WexTabBarControllerTest, DiscStaysBetweenItsLimitsAndKeepsItsHeight) {
    launch();
    auto disc = shell()->floatView();
    EXPECT_TRUE(disc->isHidden());  // no song yet
    // The disc is 59 by 60 at (262, 64).
    EXPECT_EQ(disc->frame(), platform::Rect(262, 64, 59, 60));
    disc->setHidden(false);
    // Dragged to y 20, the centre stops at the upper limit y 100; in both drags x ends at 290.5
    // whatever the target.
    ASSERT_TRUE(driver->drag(disc->center(), {200, 20}));
    EXPECT_EQ(disc->center(), (platform::Point{290.5, 100}));
    ASSERT_TRUE(driver->drag(disc->center(), {290, 560}));
    // The lower limit is 568 - 75 = 493.
    EXPECT_EQ(disc->center(), (platform::Point{290.5, 568 - 75}));
    // The saved value is the top edge: 493 - 30 = 463, half the 60-point height below the centre.
    EXPECT_DOUBLE_EQ(platform::UserDefaults::standard().doubleForKey("floatviewy"), 568 - 75 - 30);
}

TEST_F(WexTabBarControllerTest, TheDiscIsThePlayersDiscAndComesBackAtItsSavedHeight) {
    launch();
    auto disc = shell()->floatView();
    // The player's own disc: the ring and the cover placeholder, not a drawn stand-in.
    ASSERT_EQ(disc->subviews().size(), 3u);
    EXPECT_EQ(disc->ring()->image()->name(), VelmoFloatView::kNormalRing);
    EXPECT_EQ(disc->cover()->image()->name(), VelmoFloatView::kCoverPlaceholder);
    EXPECT_TRUE(disc->loaded()) << "placed in the shell, it listens to the player";
    disc->setHidden(false);
    ASSERT_TRUE(driver->drag(disc->center(), {290, 300}));
    // A centre at y 300 gives a top edge of 300 - 30 = 270.
    EXPECT_EQ(disc->frame().minY(), 300 - 30);

    // The next launch of the same installation.
    delegate.reset();
    VelmoDatabase::closeForRelaunch();
    VLConfig::resetForTesting();
    platform::UserDefaults::standard().reload();
    launch();
    // The saved top edge 270 comes back; x stays 262.
    EXPECT_EQ(shell()->floatView()->frame(), platform::Rect(262, 300 - 30, 59, 60));
}

// The preferences cannot be written (here their folder is a file): the disc
// stays where it was dragged for this run and the user hears it was not kept.
TEST_F(WexTabBarControllerTest, ADiscPlaceThePreferencesRefuseIsSaid) {
    launch();
    auto disc = shell()->floatView();
    disc->setHidden(false);
    const auto folder = platform::UserDefaults::standard().filePath().parent_path();
    // Replacing the preferences folder with a file makes every preferences write fail.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(platform::writeFileAtomically(folder, "not a folder"));
    ASSERT_TRUE(driver->drag(disc->center(), {290, 300}));
    EXPECT_EQ(disc->frame().minY(), 300 - 30);
    // The alert's text is looked up by kChangeKey in the current localization.
    EXPECT_TRUE(driver->findByText(platform::Localization::shared().string(NotKeptAlert::kChangeKey)));
    // The folder is now a plain file, so remove is enough.
    std::filesystem::remove(folder);
}

TEST_F(WexTabBarControllerTest, ShowFloatViewOutsideChineseAlwaysHides) {
    launch();
    auto disc = shell()->floatView();
    disc->setHidden(false);
    // The payload 1 would show the disc, yet outside Chinese it is hidden.
    platform::NotificationCenter::defaultCenter().post("show_floatview", nullptr, 1);
    EXPECT_FALSE(disc->isHidden()) << "handled on the main queue, not at once";
    loop().runOnce();
    // The current language is printed on failure to show which language the run used.
    EXPECT_TRUE(disc->isHidden()) << ShareUtils::getCurrentLanguage();
}

class WexTabBarControllerChineseTest : public WexTabBarControllerTest {
protected:
    // Runs every test of this class in simplified Chinese.
    std::string language() const override { return "zh-Hans"; }
};

TEST_F(WexTabBarControllerChineseTest, ShowFloatViewShowsAndHidesTheDisc) {
    launch();
    auto disc = shell()->floatView();
    struct Case {
        nlohmann::json value;
        bool hidden;
    };
    // The numbers 1, 7 and 1.0 show the disc, 0 hides it, and the string "1" hides it too.
    for (const auto& c : {Case{1, false}, Case{7, false}, Case{0, true}, Case{"1", true}, Case{1.0, false}}) {
        platform::NotificationCenter::defaultCenter().post("show_floatview", nullptr, c.value);
        loop().runOnce();
        EXPECT_EQ(disc->isHidden(), c.hidden) << c.value.dump();
    }
    // Hiding the tab bar takes the disc with it; it comes back only with a song.
    shell()->hiddenTabBar(true, nullptr);
    EXPECT_TRUE(disc->isHidden());
    shell()->hiddenTabBar(false, nullptr);
    EXPECT_TRUE(disc->isHidden());
}
