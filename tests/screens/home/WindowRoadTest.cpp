// The program in a real window (SDL's dummy video driver, so no display is
// needed): a desktop user's clicks, typing and wheel, made in window
// coordinates, reach the views under the pointer through SDL's own events.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "screens/home/AppRoadTestSupport.h"
#include "support/RealTimeBound.h"
#include "support/window/WindowEvents.h"
#include "support/window/WindowPixels.h"

namespace {

class WindowRoadTest : public approad::AppRoadTest {
protected:
    void SetUp() override {
        AppRoadTest::SetUp();
        if (HasFatalFailure()) return;
        events = std::make_unique<testsupport::WindowEvents>(delegate->window());
        ASSERT_TRUE(events->isOpen()) << SDL_GetError();
    }
    void TearDown() override {
        events.reset();
        AppRoadTest::TearDown();
    }

    // A click at the middle of the view with this tag. The window opens at
    // the screen's size, so window coordinates are the screen's points.
    void click(int tag) {
        auto view = driver->findByTag(tag);
        ASSERT_TRUE(view) << "no visible view has tag " << tag;
        click(view);
    }
    void click(const std::shared_ptr<platform::View>& view) {
        auto b = view->bounds();
        auto p = view->convertPointTo({b.midX(), b.midY()}, nullptr);
        events->click(p.x, p.y);
    }

    std::unique_ptr<testsupport::WindowEvents> events;
};

}  // namespace

TEST_F(WindowRoadTest, ClickingListenStartsListeningAndClickingATabSwitchesToIt) {
    ASSERT_TRUE(waitUntilReadyToListen());

    click(VLMainViewController::kListenButtonTag);
    EXPECT_TRUE(home->isListeningLookShown()) << "the click did not reach the listen button";
    EXPECT_TRUE(
        pumpUntil([&] { return home->recordState() == HomeRecordState::kRecording; }, testsupport::realTimeBound(testsupport::kWaitSeconds)));

    settle(0.5);
    click(VLMainViewController::kCancelButtonTag);
    EXPECT_FALSE(home->isListeningLookShown()) << "the click did not reach the cancel button";
    settle(1);

    click(WexTabBarController::kItemTagBase);
    EXPECT_EQ(delegate->viewController()->selectedIndex(), 0u) << "the click did not reach the first tab";
}

TEST_F(WindowRoadTest, TypedTextReachesTheSearchFieldAndTheWheelScrollsTheResults) {
    // Enough songs that their list is longer than the screen.
    for (int i = 0; i < 30; ++i)
        server.catalogue().add({"md5-lantern-" + std::to_string(i), "Lantern Song " + std::to_string(i),
                                "Another Band", "Album"});

    click(VLMainViewController::kSearchButtonTag);
    settle(0.5);  // the push
    auto field = driver->findByClass<platform::TextField>();
    ASSERT_TRUE(field) << "no text search field";
    click(field);
    ASSERT_TRUE(field->isFirstResponder());
    events->text("lant");
    events->text("erx");
    events->key(SDLK_BACKSPACE);
    EXPECT_EQ(field->text(), "lanter");
    events->text("n");
    events->key(SDLK_RETURN);  // puts the keyboard away
    EXPECT_FALSE(field->isFirstResponder());
    click(TextSearchViewController::kSearchButtonTag);
    ASSERT_TRUE(
        pumpUntil([&] { return driver->findByText(approad::kHeard.name) != nullptr; }, testsupport::realTimeBound(testsupport::kWaitSeconds)))
        << "the search did not run";

    auto list = driver->findByClass<platform::TableView>();
    ASSERT_TRUE(list);
    ASSERT_GT(list->contentSize().height, list->bounds().height());
    const double top = list->contentOffset().y;
    auto b = list->bounds();
    auto middle = list->convertPointTo({b.midX(), b.midY()}, nullptr);
    events->wheel(middle.x, middle.y, -3);
    EXPECT_EQ(list->contentOffset().y, top + 3 * platform::SdlHost::kWheelStep);
}

// The home screen's idle bubbles move on every frame; the frame after a
// resize shows the whole screen in the window's new pixels, not the
// bubbles alone on black.
TEST_F(WindowRoadTest, AResizedWindowShowsTheWholeHomeScreen) {
    ASSERT_TRUE(
        pumpUntil([&] { return home->recordState() == HomeRecordState::kReady; }, testsupport::realTimeBound(testsupport::kWaitSeconds)));
    auto& host = events->host();
    auto runFrames = [&](long frames) {
        const long until = host.frameStats().looks + frames;
        host.runUntil([&] { return host.frameStats().looks >= until; },
                      testsupport::realTimeBound(testsupport::kWaitSeconds));
        host.resume();
    };
    runFrames(2);
    struct Size {
        int width, height;
    };
    for (auto size : {Size{480, 852}, Size{640, 900}, Size{320, 568}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        events->resize(size.width, size.height);
        advance(0.1);  // the bubbles move on
        runFrames(1);
        auto samples = testsupport::windowPixelsAgainstPicture(events->sdlWindow(), host.renderer());
        ASSERT_GT(samples.taken, 500);
        EXPECT_EQ(samples.wrong, 0) << "of " << samples.taken;
    }
}
