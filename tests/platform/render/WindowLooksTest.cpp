// While something animates, the window's frames look only at the animating
// views as long as nothing else happens; any work the loop runs, or a change
// made between two runs of the window, is still drawn, however deep in the
// tree it lies.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/render/SdlHost.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"
#include "support/SurfacePixels.h"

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

    // Runs the window for a few frames (a second at most).
    void runFrames(long frames) {
        const long until = host->frameStats().looks + frames;
        host->runUntil([&] { return host->frameStats().looks >= until; }, 1.0);
        host->resume();
    }

    bool showsTheWholeTree() {
        ViewRenderer full(window->bounds().size);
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

}  // namespace
