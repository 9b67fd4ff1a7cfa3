// The frame check itself: a picture that missed a change is found out, with
// the screen in front, the frame and the rectangle that differs; pictures
// kept up to date by partial frames pass, headless as in a window.
#include <gtest/gtest.h>

#include <memory>

#include "platform/render/FrameCheck.h"
#include "platform/render/LoopFrameCheck.h"
#include "platform/render/PartialFrames.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

class AlbumScreen : public ViewController {};

class FrameCheckTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = std::make_shared<Window>();
        auto album = std::make_shared<AlbumScreen>();
        album->setTitle("Albums");
        auto stack = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        stack->pushViewController(album, false);
        window->setRootViewController(stack);
        window->makeKeyAndVisible();
        box = std::make_shared<View>(Rect(40, 200, 50, 30));
        box->setBackgroundColor({0.9, 0.2, 0.2, 1});
        album->view()->addSubview(box);
        advance(1);
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<View> box;
};

TEST_F(FrameCheckTest, APictureThatMissedAChangeIsReportedWithItsScreenFrameAndRectangle) {
    EXPECT_EQ(frontScreenName(*window), "AlbumScreen \"Albums\"");
    PartialFrames frames(window->bounds().size, 2);
    frames.draw(*window, false);
    FrameCheck check;
    EXPECT_TRUE(check.check(*window, frames.renderer(), 1));
    // Moved without a frame: the picture still has it where it was.
    box->setFrame(Rect(140, 200, 50, 30));
    window->layoutTree();
    EXPECT_FALSE(check.check(*window, frames.renderer(), 2));
    ASSERT_EQ(check.differences().size(), 1u);
    const auto& found = check.differences()[0];
    EXPECT_EQ(found.screen, "AlbumScreen \"Albums\"");
    EXPECT_EQ(found.frame, 2);
    // Both places, in device pixels, and nothing beyond them.
    const double top = box->convertRectTo(box->bounds(), window.get()).minY();
    EXPECT_EQ(found.pixels, Rect(80, top * 2, 300, 60));
    EXPECT_NE(found.describe().find("frame 2"), std::string::npos);
    // The next frame repaints what changed, and agrees again.
    frames.draw(*window, false);
    EXPECT_TRUE(check.check(*window, frames.renderer(), 3));
    EXPECT_EQ(check.framesChecked(), 3);
    EXPECT_EQ(check.differenceCount(), 1);
}

// Headless, frames follow the run loop's turns: each is drawn partially and
// checked, while an animation runs and when the tree changes between turns.
TEST_F(FrameCheckTest, HeadlessFramesFollowTheLoopAndAgreeWithWholeRenders) {
    LoopFrameCheck loopCheck;
    auto spin = Animation::basic("transform.rotation.z");
    spin->toValue = 6.28;
    spin->duration = 1;
    spin->repeatCount = Animation::kForever;
    box->addAnimation(spin, "spin");
    for (int i = 0; i < 20; ++i) {
        advance(1.0 / 30);
        if (i == 10) box->setBackgroundColor({0.1, 0.6, 0.2, 1});
    }
    EXPECT_GE(loopCheck.frames(), 20);
    EXPECT_EQ(loopCheck.check().framesChecked(), loopCheck.frames());
    EXPECT_EQ(loopCheck.check().differenceCount(), 0);
}

}  // namespace
