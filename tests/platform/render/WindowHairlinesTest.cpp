// A window shows every hairline, whatever row it falls on and whatever the
// window's size, and shows the same pixels whether a frame copied the whole
// picture or only the part that changed.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/render/SdlHost.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"
#include "support/window/WindowPixels.h"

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

namespace {

// A card of rows on a grey ground, as the settings screen draws them: each
// row ends in a half-point rule, the card has half-point sides, all of one
// light grey. Whatever the window's size (each way a whole fraction of the
// picture or not), each rule is one window pixel of its colour with no
// blended pixels beside it: the window draws the screen at its own scale.
constexpr std::uint32_t kRuleColour = 0xD3D3D3;
constexpr double kCardTop = 74, kRowHeight = 44;
constexpr int kRows = 9;

class WindowRulesTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        window = std::make_shared<Window>();
        window->setBackgroundColor(Color::gray(0xEF / 255.0));
        const Color rule{0xD3 / 255.0, 0xD3 / 255.0, 0xD3 / 255.0, 1};
        auto card = std::make_shared<View>(Rect(5, kCardTop, 310, kRows * kRowHeight));
        card->setBackgroundColor(Color::white());
        window->addSubview(card);
        for (int row = 0; row < kRows; ++row) {
            auto cell = std::make_shared<View>(Rect(0, row * kRowHeight, 310, kRowHeight));
            for (Rect line : {Rect(0, 0, 0.5, 44), Rect(309.5, 0, 0.5, 44), Rect(0, 43.5, 310, 0.5)}) {
                auto v = std::make_shared<View>(line);
                v->setBackgroundColor(rule);
                cell->addSubview(v);
            }
            card->addSubview(cell);
        }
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

    std::shared_ptr<Window> window;
    std::unique_ptr<SdlHost> host;
};

}  // namespace

TEST_F(WindowRulesTest, EachRuleIsOneWindowPixelOfItsColourAtAnyWindowSize) {
    struct Case {
        int width, height;
    };
    // A quarter smaller, the screen's points, neither a whole fraction nor
    // a multiple of the picture, twice the points.
    for (auto size : {Case{240, 426}, Case{320, 568}, Case{500, 888}, Case{640, 1136}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        SDL_SetWindowSize(SDL_GetWindowFromID(host->windowId()), size.width, size.height);
        runFrames(2);
        const auto shown = testsupport::shownPixels(SDL_GetWindowFromID(host->windowId()));
        ASSERT_EQ(shown.width, size.width);
        ASSERT_EQ(shown.height, size.height);
        // Where the window puts a point: the screen at the scale that fills
        // it one way, centred the other.
        const double scale = std::min(size.width / 320.0, size.height / 568.0);
        const int left = (size.width - int(std::lround(320 * scale))) / 2;
        const int top = (size.height - int(std::lround(568 * scale))) / 2;
        auto windowX = [&](double x) { return left + int(std::floor(x * scale)); };
        auto windowY = [&](double y) { return top + int(std::floor(y * scale)); };
        for (int row = 0; row < kRows; ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            const double rowTop = kCardTop + row * kRowHeight;
            const auto bottom = testsupport::hairlineAcross(shown, true, windowX(200), windowY(rowTop + 43.75), kRuleColour);
            EXPECT_EQ(bottom.ofItsColour, 1) << "the row's rule: " << bottom.pixels;
            EXPECT_EQ(bottom.blended, 0) << "the row's rule: " << bottom.pixels;
            for (double x : {5.25, 314.75}) {
                const auto side = testsupport::hairlineAcross(shown, false, windowY(rowTop + 20), windowX(x), kRuleColour);
                EXPECT_EQ(side.ofItsColour, 1) << "the card's side at " << x << ": " << side.pixels;
                EXPECT_EQ(side.blended, 0) << "the card's side at " << x << ": " << side.pixels;
            }
        }
    }
}

namespace {

// A partial copy takes every pixel of the part that changed, out to its far
// edge. Here the part that changes runs to the screen's right and bottom
// edges, where a black bar or the window's own edge lies beside it: a copy
// one pixel short would leave the old colour there.
class WindowEdgeCopyTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        window = std::make_shared<Window>();
        window->setBackgroundColor(Color::white());
        corner = std::make_shared<View>(Rect(200, 400, 120, 168));
        corner->setBackgroundColor({0.9, 0.1, 0.1, 1});
        window->addSubview(corner);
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
    SDL_Window* sdlWindow() const { return SDL_GetWindowFromID(host->windowId()); }

    std::shared_ptr<Window> window;
    std::shared_ptr<View> corner;
    std::unique_ptr<SdlHost> host;
};

}  // namespace

TEST_F(WindowEdgeCopyTest, APartCopiedUpToTheScreensEdgeShowsAsTheWholeCopyShowsIt) {
    struct Case {
        int width, height;
    };
    // Bars beside the screen, below it, none, and a scale that is no whole number.
    for (auto size : {Case{400, 568}, Case{320, 700}, Case{320, 568}, Case{500, 888}, Case{240, 426}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        SDL_SetWindowSize(sdlWindow(), size.width, size.height);
        runFrames(1);
        for (Color colour : {Color{0.1, 0.2, 0.9, 1}, Color{0.9, 0.1, 0.1, 1}}) {
            // As work the loop runs (an answer, a timer) makes it.
            RunLoop::main().post([this, colour] { corner->setBackgroundColor(colour); });
            const long frames = host->frameStats().frames, full = host->frameStats().fullFrames;
            runFrames(1);
            ASSERT_EQ(host->frameStats().frames, frames + 1);
            ASSERT_EQ(host->frameStats().fullFrames, full) << "a partial frame";
            const auto partial = testsupport::shownPixels(sdlWindow());
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = host->windowId();
            e.window.event = SDL_WINDOWEVENT_EXPOSED;
            SDL_PushEvent(&e);
            runFrames(1);
            const auto whole = testsupport::shownPixels(sdlWindow());
            ASSERT_EQ(partial.rgb.size(), whole.rgb.size());
            long differing = 0;
            std::string first;
            for (int y = 0; y < whole.height; ++y)
                for (int x = 0; x < whole.width; ++x)
                    if (!testsupport::sameColour(partial.at(x, y), whole.at(x, y)) && differing++ == 0)
                        first = std::to_string(x) + "," + std::to_string(y);
            EXPECT_EQ(differing, 0) << "window pixels differ from the whole copy, the first at " << first;
        }
    }
}
