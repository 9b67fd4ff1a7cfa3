/*
 * Drives the settings screen's sleep timer through its controls, with a real VelmoPlayer over a
 * fake stream factory set as the settings player. A typical test turns the sleep switch on, picks
 * a duration on the panel, confirms, then moves the clock with advance() and checks the countdown
 * label, the switch and whether the player still plays. The countdown belongs to
 * SleepCountdown::shared(), so it outlives a popped screen and every MoreSectionViewController
 * shows the same one. TearDown cancels it through the screen and directly, so no countdown carries
 * into the next test.
 */
#include "platform/audio/FakeStreamingPlayer.h"
#include "player/Track.h"
#include "player/VelmoPlayer.h"
#include "settings/MoreSectionViewController.h"
#include "settings/SleepCountdown.h"
#include "SettingsTestSupport.h"
#include "support/AwaitStream.h"

using namespace settingstest;

namespace {

class SleepTimerTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        streams = std::make_shared<platform::FakeStreamingPlayerFactory>();
        player = VelmoPlayer::create(streams);
        // The lambda holds its own copy of the player pointer.
        SettingsServices::shared().player = [p = player] { return p; };
        nav->pushViewController(std::make_shared<platform::ViewController>(), false);
        more = std::make_shared<MoreSectionViewController>();
        push(more);
        settle();
    }
    void TearDown() override {
        if (more) more->cancelSleep();
        SleepCountdown::shared().cancel();
        more.reset();
        player.reset();
        ScreenTest::TearDown();
    }
    void startPlaying() {
        auto track = Track::create(std::string("Song"), std::string("Band"), std::string("m1"),
                                   server->url("share/music/m1.mp3"), std::nullopt, 0, std::string("src_test"),
                                   std::string(), true);
        player->setPlaylist({track}, 0);
        player->play();
        settle();
        // Playback counts as started only after the fake stream that play() opened reports
        // Playing.
        testsupport::awaitStream(*streams)->report(platform::StreamStatus::Playing);
        settle();
        // An ASSERT in a void helper leaves only the helper, not the test.
        ASSERT_TRUE(player->isPlaying());
    }
    void turnSleepOn() {
        ASSERT_TRUE(driver->tapTag(MoreSectionViewController::kSleepSwitchTag));
        settle();
    }
    void choose(const std::string& title) {
        // If several buttons carry the title, the last one wins; the tap on confirm then starts
        // the countdown.
        std::shared_ptr<platform::Button> button;
        for (auto& b : more->sleepView()->buttons())
            if (b->currentTitle() == title) button = b;
        ASSERT_TRUE(button) << title;
        ASSERT_TRUE(driver->tap(button));
        ASSERT_TRUE(driver->tap(more->sleepView()->buttons()[SleepModeView::kConfirmTag]));
        settle();
    }
    std::string label() const { return more->sleepTimeLbl()->text(); }

    std::shared_ptr<platform::FakeStreamingPlayerFactory> streams;
    std::shared_ptr<VelmoPlayer> player;
    std::shared_ptr<MoreSectionViewController> more;
};

TEST_F(SleepTimerTest, TurningTheSwitchOnSlidesThePanelUpOverADimmedScreen) {
    turnSleepOn();
    ASSERT_TRUE(more->sleepView());
    // 568 − 230 = 338, so the 230-point panel sits flush with the bottom of a 320×568 window.
    EXPECT_EQ(more->sleepView()->frame(), platform::Rect(0, 568 - 230, 320, 230));
    ASSERT_TRUE(more->coverView());
    EXPECT_DOUBLE_EQ(more->coverView()->alpha(), 0.4);
    EXPECT_TRUE(more->sleepSwitch()->isOn());
    EXPECT_EQ(more->sleepView()->buttons()[0]->currentTitle(), "10min");
    EXPECT_EQ(more->sleepView()->buttons()[3]->currentTitle(), "90min");
}

TEST_F(SleepTimerTest, ConfirmingWithoutADurationLeavesTheSwitchOff) {
    turnSleepOn();
    ASSERT_TRUE(driver->tap(more->sleepView()->buttons()[SleepModeView::kConfirmTag]));
    settle();
    EXPECT_FALSE(more->sleepSwitch()->isOn());
    EXPECT_FALSE(more->sleepView());
    EXPECT_FALSE(more->coverView());
    EXPECT_FALSE(more->isCountingDown());
}

TEST_F(SleepTimerTest, TappingTheDimmedAreaTurnsTheSwitchOff) {
    turnSleepOn();
    ASSERT_TRUE(driver->tapAt({160, 150}));
    settle();
    EXPECT_FALSE(more->sleepSwitch()->isOn());
    EXPECT_FALSE(more->sleepView());
    EXPECT_FALSE(more->coverView());
}

TEST_F(SleepTimerTest, TheLabelCountsDownInMinutesAndSeconds) {
    struct Case {
        const char* choice;
        const char* first;
        const char* second;
    };
    // Ninety minutes starts at 90:00 and reads 89:59 a second later; ten minutes shows zero-padded
    // minutes, 10:00 then 09:59.
    const Case cases[] = {{"90min", "90:00", "89:59"}, {"10min", "10:00", "09:59"}};
    for (const auto& [choice, first, second] : cases) {
        SCOPED_TRACE(choice);
        turnSleepOn();
        choose(choice);
        EXPECT_TRUE(more->sleepSwitch()->isOn());
        EXPECT_FALSE(more->sleepTimeLbl()->isHidden());
        EXPECT_EQ(label(), first);
        advance(1);
        EXPECT_EQ(label(), second);
        // Each case ends with the switch off, so the next one starts from the same state.
        ASSERT_TRUE(driver->tapTag(MoreSectionViewController::kSleepSwitchTag));  // off again
        settle();
    }
    // 5399 s = 89 × 60 + 59 gives "89:59"; 61 s = 1 × 60 + 1 gives "01:01".
    EXPECT_EQ(MoreSectionViewController::countdownText(5399), "89:59");
    EXPECT_EQ(MoreSectionViewController::countdownText(61), "01:01");
}

TEST_F(SleepTimerTest, TheLastTickStopsThePlayerWithoutShowingZero) {
    startPlaying();
    turnSleepOn();
    choose("10min");
    std::vector<std::string> seen;
    // 599 one-second ticks take the 600-second countdown down to one second left.
    for (int i = 0; i < 599; ++i) {
        advance(1);
        seen.push_back(label());
    }
    EXPECT_EQ(seen.back(), "00:01");
    EXPECT_TRUE(player->isPlaying());
    advance(1);
    EXPECT_FALSE(more->sleepSwitch()->isOn());
    EXPECT_TRUE(more->sleepTimeLbl()->isHidden());
    EXPECT_FALSE(more->isCountingDown());
    EXPECT_FALSE(player->isPlaying());
    // The last tick stops and hides instead of showing 00:00.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "00:00"), 0);
}

TEST_F(SleepTimerTest, TurningTheSwitchOffDuringACountdownKeepsThePlayerPlaying) {
    startPlaying();
    turnSleepOn();
    choose("30min");
    advance(5);
    ASSERT_TRUE(driver->tapTag(MoreSectionViewController::kSleepSwitchTag));
    settle();
    EXPECT_TRUE(more->sleepTimeLbl()->isHidden());
    EXPECT_FALSE(more->isCountingDown());
    // 1800 s covers the whole 30 minutes that were chosen, so a still-playing player shows the
    // cancel held.
    EXPECT_EQ(more->sleepTime(), 0);
    advance(1800);
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(SleepTimerTest, LeavingTheScreenDuringACountdownStillStopsThePlayer) {
    startPlaying();
    turnSleepOn();
    choose("10min");
    // Watched weakly to show that the running countdown does not keep the popped screen alive.
    std::weak_ptr<MoreSectionViewController> weak = more;
    nav->popViewController(false);
    settle();
    more.reset();
    // Read from the shared countdown, since the screen is gone; above 590 because only settling
    // time has passed.
    const int left = SleepCountdown::shared().remaining();
    ASSERT_GT(left, 590);
    // Leaves exactly one second, so the player must still play until the next tick.
    advance(left - 1);
    EXPECT_TRUE(player->isPlaying());
    advance(1);
    EXPECT_FALSE(player->isPlaying());
    settle();
    EXPECT_TRUE(weak.expired());
}

// A new visit shows the countdown that runs, and its switch cancels it: there
// is never a second countdown.
TEST_F(SleepTimerTest, EverySettingsScreenShowsAndControlsTheOneCountdown) {
    startPlaying();
    turnSleepOn();
    choose("10min");
    advance(60);
    // Opened 60 s in, so about 600 − 60 = 540 s remain, less a little for settling.
    auto second = std::make_shared<MoreSectionViewController>();
    push(second);
    settle();
    EXPECT_TRUE(second->sleepSwitch()->isOn());
    EXPECT_FALSE(second->sleepTimeLbl()->isHidden());
    const std::string shown = second->sleepTimeLbl()->text();
    EXPECT_EQ(shown, MoreSectionViewController::countdownText(second->sleepTime()));
    EXPECT_LE(second->sleepTime(), 540);
    EXPECT_GE(second->sleepTime(), 530);
    advance(1);
    EXPECT_NE(second->sleepTimeLbl()->text(), shown);
    // label() reads the first screen, which must tick in step with the second.
    EXPECT_EQ(label(), second->sleepTimeLbl()->text()) << "the first screen shows the same countdown";

    ASSERT_TRUE(driver->tapTag(MoreSectionViewController::kSleepSwitchTag));  // off, on the second screen
    settle();
    EXPECT_FALSE(second->sleepSwitch()->isOn());
    EXPECT_FALSE(more->sleepSwitch()->isOn());
    EXPECT_TRUE(more->sleepTimeLbl()->isHidden());
    advance(600);
    EXPECT_TRUE(player->isPlaying()) << "cancelled everywhere";

    // On again from the second screen: one countdown, which the first shows too.
    ASSERT_TRUE(driver->tapTag(MoreSectionViewController::kSleepSwitchTag));
    settle();
    std::shared_ptr<platform::Button> ten;
    for (auto& b : second->sleepView()->buttons())
        if (b->currentTitle() == "10min") ten = b;
    ASSERT_TRUE(ten);
    ASSERT_TRUE(driver->tap(ten));
    ASSERT_TRUE(driver->tap(second->sleepView()->buttons()[SleepModeView::kConfirmTag]));
    settle();
    // The countdown started from the second screen also shows on the first.
    EXPECT_TRUE(more->isCountingDown());
    EXPECT_EQ(label(), second->sleepTimeLbl()->text());
    nav->popViewController(false);
    settle();
    second.reset();
    // 600 s outlasts the ten minutes, after the second screen has been popped and released.
    advance(600);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(more->sleepSwitch()->isOn());
    EXPECT_TRUE(more->sleepTimeLbl()->isHidden());
}

}  // namespace
