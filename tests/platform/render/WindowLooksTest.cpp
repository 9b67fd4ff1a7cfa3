// While something animates, the window's frames look only at the animating
// views as long as nothing else happens; any work the loop runs, or a change
// made between two runs of the window, is still drawn, however deep in the
// tree it lies.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <cstdint>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/render/SdlHost.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"
#include "support/SurfacePixels.h"
#include "support/window/WindowPixels.h"

using namespace platform;

namespace {

class WindowLooksTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        window = std::make_shared<Window>();
        window->setBackgroundColor(Color::white());
        // A pulse far from the label keeps frames coming at the ambient pace.
        auto pulsing = std::make_shared<View>(Rect(20, 20, 40, 40));
        pulsing->setBackgroundColor({0.2, 0.5, 0.9, 1});
        auto pulse = Animation::basic("transform.scale");
        pulse->toValue = 1.2;
        pulse->autoreverses = true;
        pulse->repeatCount = Animation::kForever;
        pulsing->addAnimation(pulse, "pulse");
        window->addSubview(pulsing);
        // The label four levels down.
        std::shared_ptr<View> parent = window;
        for (int depth = 0; depth < 3; ++depth) {
            auto level = std::make_shared<View>(Rect(10, depth == 0 ? 300 : 10, 280, 200 - 40 * depth));
            parent->addSubview(level);
            parent = level;
        }
        deep = std::make_shared<Label>(Rect(10, 10, 240, 30), "Lantern Harbour");
        parent->addSubview(deep);
        window->makeKeyAndVisible();
        host = std::make_unique<SdlHost>(window);
        ASSERT_TRUE(host->open("test")) << SDL_GetError();
    }
    void TearDown() override {
        host.reset();
        PlatformTest::TearDown();
    }

    // Runs the window for a few frames.
    void runFrames(long frames) {
        const long until = host->frameStats().looks + frames;
        host->runUntil([&] { return host->frameStats().looks >= until; }, testsupport::realTimeBound(testsupport::kWaitSeconds));
        host->resume();
    }

    // Runs the window for a number of frames while the run loop's clock
    // moves on by step after each, with no work and no input in between:
    // the frames after the first are those that follow the animations only.
    // afterEach runs after each frame.
    void runFramesAsTimePasses(long frames, double step, const std::function<void()>& afterEach) {
        long seen = host->frameStats().looks;
        const long until = seen + frames;
        host->runUntil(
            [&] {
                if (host->frameStats().looks != seen) {
                    seen = host->frameStats().looks;
                    afterEach();
                    clock->advance(platform::seconds(step));
                }
                return seen >= until;
            },
            testsupport::realTimeBound(testsupport::kWaitSeconds));
        host->resume();
    }

    SDL_Window* sdlWindow() const { return SDL_GetWindowFromID(host->windowId()); }

    testsupport::WindowSamples windowPixelsAgainstPicture() {
        return testsupport::windowPixelsAgainstPicture(sdlWindow(), host->renderer());
    }

    bool showsTheWholeTree() {
        ViewRenderer full(window->bounds().size, host->renderer().scale());
        full.render(*window);
        return surfacepixels::differingChannels(host->renderer().surface(), full.surface(), 2) == 0;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<Label> deep;
    std::unique_ptr<SdlHost> host;
};

TEST_F(WindowLooksTest, AChangeDeepInTheTreeIsDrawnWhileOnlyAnimationsAreFollowed) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        // Work the loop runs (an answer, a timer) between two frames.
        {"posted", [&] { RunLoop::main().post([&] { deep->setText("Kites over the quiet mills"); }); }},
        // A driver script's step, made while the window is not running.
        {"between runs", [&] { deep->setTextColor({0.9, 0.1, 0.1, 1}); }},
        {"hidden", [&] { RunLoop::main().post([&] { deep->superview()->setHidden(true); }); }},
    };
    runFrames(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runFrames(3);
        ASSERT_GT(host->frameStats().advancedLooks, 0) << "frames between idle turns follow the animations only";
        c.change();
        runFrames(3);
        EXPECT_TRUE(showsTheWholeTree());
    }
}

// A resized window gets new pixels from the desktop, black until drawn, a
// reset of the render targets takes the texture's pixels and a reset device
// the texture itself: the next frame shows the whole
// picture, not only what moved since the last.
TEST_F(WindowLooksTest, AWindowWithNewPixelsShowsTheWholePictureAtTheNextFrame) {
    auto resize = [this](int width, int height) {
        // Through SDL's own event path, as a desktop's resize arrives.
        return [this, width, height] { SDL_SetWindowSize(sdlWindow(), width, height); };
    };
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"480x852", resize(480, 852)},
        {"640x900", resize(640, 900)},
        {"400x1200", resize(400, 1200)},
        // The texture stays but what it held is gone (here: noise in its
        // place): the whole picture must travel to it again, not only the
        // part that changed since the last frame.
        {"render targets reset",
         [this] {
             std::vector<std::uint32_t> noise(std::size_t(host->renderer().pixelWidth()) *
                                              std::size_t(host->renderer().pixelHeight()));
             for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = 0xff000000u | std::uint32_t(i * 2654435761u);
             ASSERT_EQ(SDL_UpdateTexture(host->texture(), nullptr, noise.data(), host->renderer().pixelWidth() * 4), 0);
             SDL_Event e{};
             e.type = SDL_RENDER_TARGETS_RESET;
             SDL_PushEvent(&e);
         }},
        {"device reset",
         [] {
             SDL_Event e{};
             e.type = SDL_RENDER_DEVICE_RESET;
             SDL_PushEvent(&e);
         }},
        {"320x568", resize(320, 568)},
    };
    runFrames(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        advance(0.1);  // the pulse moves on meanwhile
        runFrames(1);
        auto samples = windowPixelsAgainstPicture();
        ASSERT_GT(samples.taken, 1000);
        EXPECT_EQ(samples.wrong, 0) << "of " << samples.taken;
        // The frames after it, which follow only the pulse, keep it whole.
        for (int frame = 0; frame < 3; ++frame) {
            advance(0.1);
            runFrames(1);
        }
        EXPECT_EQ(windowPixelsAgainstPicture().wrong, 0);
    }
}

// An animation of the root view itself (the window fading and changing its
// colour under everything) changes every pixel: each of its frames shows
// the whole tree as it stands, whatever else animates beside it.
TEST_F(WindowLooksTest, AnAnimationOfTheRootViewIsDrawnWhole) {
    runFrames(3);
    View::animate(0.5, [&] {
        window->setAlpha(0.4);
        window->setBackgroundColor({0.1, 0.2, 0.5, 1});
    });
    long frames = 0, wrong = 0;
    runFramesAsTimePasses(24, 1.0 / 30, [&] {
        ++frames;
        if (!showsTheWholeTree()) ++wrong;
    });
    EXPECT_EQ(frames, 24);
    EXPECT_EQ(wrong, 0) << "of " << frames << " frames";
}

}  // namespace

namespace {

// A window the desktop minimised or took off the screen draws nothing, not
// even the frames of its running animations, while work and time go on; its
// return shows the whole picture as the tree stands then, in one frame.
TEST_F(WindowLooksTest, AMinimisedOrUnmappedWindowDrawsNothingAndIsDrawnWholeOnItsReturn) {
    auto windowEvent = [this](std::uint8_t what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = host->windowId();
        e.window.event = what;
        SDL_PushEvent(&e);
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> away, back;
    };
    const Case cases[] = {
        {"minimised", {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_MINIMIZED},
         {SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_RESTORED}},
        {"unmapped", {SDL_WINDOWEVENT_HIDDEN}, {SDL_WINDOWEVENT_SHOWN}},
        // Some window managers restore a minimised window with nothing but
        // the restore: that alone must bring it back.
        {"restored alone", {SDL_WINDOWEVENT_MINIMIZED}, {SDL_WINDOWEVENT_RESTORED}},
    };
    runFrames(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto what : c.away) windowEvent(what);
        host->pumpEvents();
        ASSERT_TRUE(host->isUnseen());
        const auto before = host->frameStats();
        // Posted work, each piece moving the clock (and so the pulse) on
        // and changing the tree: every turn would otherwise draw.
        int worked = 0;
        std::function<void()> work = [&] {
            clock->advance(platform::seconds(1.0 / 30));
            deep->setText("Kites " + std::to_string(++worked));
            if (worked < 30) RunLoop::main().post(work);
        };
        RunLoop::main().post(work);
        host->runUntil([&] { return worked >= 30; }, testsupport::realTimeBound(testsupport::kWaitSeconds));
        host->resume();
        ASSERT_EQ(worked, 30) << "the loop's work goes on";
        EXPECT_EQ(host->frameStats().looks, before.looks) << "no look at the tree";
        EXPECT_EQ(host->frameStats().frames, before.frames) << "no frame drawn";

        for (auto what : c.back) windowEvent(what);
        runFrames(1);
        EXPECT_FALSE(host->isUnseen());
        EXPECT_EQ(host->frameStats().looks, before.looks + 1) << "one frame brings it up to date";
        EXPECT_EQ(host->frameStats().advancedLooks, before.advancedLooks) << "a whole look, not the animations'";
        EXPECT_TRUE(showsTheWholeTree());
        auto samples = windowPixelsAgainstPicture();
        ASSERT_GT(samples.taken, 1000);
        EXPECT_EQ(samples.wrong, 0) << "of " << samples.taken;
    }
}

}  // namespace
