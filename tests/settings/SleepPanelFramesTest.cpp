// The settings screen's sleep panel in a window, every frame checked against
// a whole render: opening it and sending it away leaves the list as it was,
// while a spinning disc over the screen keeps frames coming that follow
// only the animations.
#include <SDL.h>

#include "platform/ui/Animation.h"
#include "settings/MoreSectionViewController.h"
#include "settings/SleepCountdown.h"
#include "SettingsTestSupport.h"
#include "support/window/CheckedFrames.h"
#include "support/window/WindowEvents.h"

using namespace settingstest;

namespace {

// Puts the settings screen in a real window with a check on every frame, and adds a disc that
// spins forever so there is always something new to draw.
class SleepPanelFramesTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        nav->pushViewController(std::make_shared<platform::ViewController>(), false);
        more = std::make_shared<MoreSectionViewController>();
        push(more);
        settle();
        events = std::make_unique<testsupport::WindowEvents>(window);
        ASSERT_TRUE(events->isOpen()) << SDL_GetError();
        events->host().setFrameCheck(true);
        // A corner radius of 29 on a 59×60 view draws the disc as round.
        disc = std::make_shared<platform::View>(platform::Rect(261, 300, 59, 60));
        disc->setBackgroundColor({0.2, 0.2, 0.2, 1});
        disc->setCornerRadius(29);
        auto spin = platform::Animation::basic("transform.rotation.z");
        // One full turn of −6.28 radians each second, repeated forever, so frames keep changing
        // even while the list stands still.
        spin->toValue = -6.28;
        spin->duration = 1;
        spin->repeatCount = platform::Animation::kForever;
        disc->addAnimation(spin, "spin");
        window->addSubview(disc);
    }
    std::shared_ptr<platform::View> disc;
    void TearDown() override {
        // Events go first so no window input reaches the screen or countdown while they are torn
        // down.
        events.reset();
        if (more) more->cancelSleep();
        SleepCountdown::shared().cancel();
        more.reset();
        ScreenTest::TearDown();
    }
    void click(const std::shared_ptr<platform::View>& view) {
        // Converted to window coordinates (nullptr target), because events->click takes window
        // points.
        const auto centre = view->convertPointTo(view->bounds().center(), nullptr);
        events->click(centre.x, centre.y);
    }
    // Each frame moves the clock by 1/30 s, so the default 30 frames make one simulated second.
    void frames(long count = 30) { testsupport::runFramesAsTimePasses(events->host(), *clock, *window, count, 1.0 / 30); }

    std::shared_ptr<MoreSectionViewController> more;
    std::unique_ptr<testsupport::WindowEvents> events;
};

TEST_F(SleepPanelFramesTest, EveryFrameOfThePanelComingAndGoingIsTheWholePicture) {
    struct Case {
        const char* name;
        std::function<void()> sendAway;
    };
    // Two ways to dismiss the panel: a tap at (160, 150) on the dimmed area above it, and confirm
    // with no duration chosen.
    const Case cases[] = {
        {"tapped outside", [&] { events->click(160, 150); }},
        {"confirmed", [&] { click(more->sleepView()->buttons()[SleepModeView::kConfirmTag]); }},
    };
    frames(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sleepSwitch = window->viewWithTag(MoreSectionViewController::kSleepSwitchTag);
        ASSERT_TRUE(sleepSwitch);
        click(sleepSwitch);
        frames();
        ASSERT_TRUE(more->sleepView());
        c.sendAway();
        frames();
        EXPECT_FALSE(more->sleepView());
        EXPECT_FALSE(more->sleepSwitch()->isOn());
        // An empty findings string means every frame matched a whole render.
        EXPECT_EQ(testsupport::frameCheckFindings(events->host()), "");
    }
    // 3 + 2 × (30 + 30) = 123 frames run, so more than 20 checked shows the check really ran.
    EXPECT_GT(events->host().frameCheck()->framesChecked(), 20);
}

}  // namespace
