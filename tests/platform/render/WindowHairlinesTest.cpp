// A window smaller than the picture (the screen's points at one window
// pixel each, half the picture's pixels) shows every hairline of the
// picture, whatever device row it falls on, and shows the same pixels
// whether a frame copied the whole picture or only the part that changed.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/render/SdlHost.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

// Hairlines half a point high, on device rows of both parities, across the
// screen; a ring turning over some of them, as the floating disc's does
// while a song loads, so the frames that follow it repaint and copy a box
// that starts on any row.
constexpr int kLines = 12;
double lineTop(int i) { return 60 + 3.5 * i; }  // device rows 120, 127, 134, ...

class WindowHairlinesTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        window = std::make_shared<Window>();
        window->setBackgroundColor(Color::white());
        for (int i = 0; i < kLines; ++i) {
            auto line = std::make_shared<View>(Rect(10, lineTop(i), 300, 0.5));
            line->setBackgroundColor(Color::gray(0.5));
            window->addSubview(line);
        }
        ring = std::make_shared<View>(Rect(270.5, 62.5, 23, 23));
        ring->setBackgroundColor({0.9, 0.3, 0.2, 0.6});
        window->addSubview(ring);
        window->makeKeyAndVisible();
        host = std::make_unique<SdlHost>(window);
        ASSERT_TRUE(host->open("test")) << SDL_GetError();
    }
    void TearDown() override {
        host.reset();
        PlatformTest::TearDown();
    }

    void runFrames(long frames) {
        const long until = host->frameStats().looks + frames;
        host->runUntil([&] { return host->frameStats().looks >= until; }, testsupport::realTimeBound(testsupport::kWaitSeconds));
        host->resume();
    }

    // The window's own pixels, as the desktop shows them (0xRRGGBB).
    std::vector<std::uint32_t> shown(int& width, int& height) {
        SDL_Surface* surface = SDL_GetWindowSurface(SDL_GetWindowFromID(host->windowId()));
        std::vector<std::uint32_t> pixels;
        if (!surface || SDL_LockSurface(surface) != 0) return pixels;
        width = surface->w;
        height = surface->h;
        pixels.resize(std::size_t(width) * std::size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                Uint32 value = 0;
                std::memcpy(&value,
                            static_cast<const Uint8*>(surface->pixels) + std::ptrdiff_t(y) * surface->pitch +
                                x * surface->format->BytesPerPixel,
                            surface->format->BytesPerPixel);
                Uint8 r = 0, g = 0, b = 0;
                SDL_GetRGB(value, surface->format, &r, &g, &b);
                pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = (Uint32(r) << 16) | (Uint32(g) << 8) | b;
            }
        SDL_UnlockSurface(surface);
        return pixels;
    }

    void expose() {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = host->windowId();
        e.window.event = SDL_WINDOWEVENT_EXPOSED;
        SDL_PushEvent(&e);
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<View> ring;
    std::unique_ptr<SdlHost> host;
};

}  // namespace

TEST_F(WindowHairlinesTest, EveryHairlineShowsInAWindowHalfThePicturesSize) {
    runFrames(2);
    int width = 0, height = 0;
    auto pixels = shown(width, height);
    ASSERT_EQ(width, 320) << "the window as opened: one pixel a point";
    for (int i = 0; i < kLines; ++i) {
        SCOPED_TRACE(i);
        // The rows the line's device row falls into, and the darkest of them
        // a column far from the ring.
        const int row = int(lineTop(i));
        int darkest = 255;
        for (int y = row - 1; y <= row + 1; ++y)
            darkest = std::min<int>(darkest, int(pixels[std::size_t(y) * std::size_t(width) + 40] & 0xff));
        EXPECT_LT(darkest, 235) << "a hairline on device row " << int(lineTop(i) * 2) << " is not seen";
    }
}

TEST_F(WindowHairlinesTest, APartOfThePictureCopiedAloneShowsAsTheWholeCopyShowsIt) {
    auto spin = Animation::basic("transform.rotation.z");
    spin->toValue = 6.283;
    spin->duration = 1;
    spin->repeatCount = Animation::kForever;
    ring->addAnimation(spin, "spin");
    // A frame that looks only at the turning ring follows a whole look by
    // less than a second of real time; on a busy machine the next frame may
    // come later than that, so frames run until one has.
    ASSERT_TRUE(host->runUntil([&] { return host->frameStats().advancedLooks > 0; },
                               testsupport::realTimeBound(testsupport::kWaitSeconds)));
    host->resume();
    // Frames that follow the ring only: each repaints and copies its box.
    for (int step = 0; step < 17; ++step) {
        advance(0.037);
        runFrames(1);
    }
    ASSERT_GT(host->frameStats().advancedLooks, 0);
    int width = 0, height = 0;
    const auto partial = shown(width, height);
    // The same instant copied whole.
    expose();
    runFrames(1);
    const auto whole = shown(width, height);
    ASSERT_EQ(partial.size(), whole.size());
    long differing = 0;
    int firstX = -1, firstY = -1;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        bool same = true;
        for (int shift : {0, 8, 16}) {
            const int a = int((partial[i] >> shift) & 0xff), b = int((whole[i] >> shift) & 0xff);
            if (std::abs(a - b) > 2) same = false;
        }
        if (!same && differing++ == 0) {
            firstX = int(i % std::size_t(width));
            firstY = int(i / std::size_t(width));
        }
    }
    EXPECT_EQ(differing, 0) << "window pixels differ from the whole copy, the first at " << firstX << "," << firstY;
}
