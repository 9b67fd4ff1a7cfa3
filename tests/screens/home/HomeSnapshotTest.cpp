#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>

#include "HomeTestSupport.h"

using namespace hometest;
namespace fs = std::filesystem;

namespace {

constexpr double kScale = 0.5;               // small references
constexpr int kChannelTolerance = 24;        // out of 255
constexpr double kMaxDifferentShare = 0.01;  // of all pixels

// Draws the screen, writes the PNG to the test's temporary folder and
// compares it with tests/screens/home/snapshots/<name>.png; with
// ZORVEK_UPDATE_SNAPSHOTS=1 a missing reference is written instead.
::testing::AssertionResult matchesReference(platform::View& view, const std::string& name) {
    view.layoutIfNeeded();
    platform::ViewRenderer renderer(view.bounds().size, kScale);
    renderer.render(view);
    const fs::path drawn = fs::path(::testing::TempDir()) / (name + ".png");
    if (!renderer.writePng(drawn)) return ::testing::AssertionFailure() << "cannot write " << drawn;
    const fs::path reference = fs::path(__FILE__).parent_path() / "snapshots" / (name + ".png");
    const char* update = std::getenv("ZORVEK_UPDATE_SNAPSHOTS");
    if (!fs::exists(reference)) {
        if (update && std::string(update) == "1" && renderer.writePng(reference)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no reference " << reference << "; drawn: " << drawn;
    }
    cairo_surface_t* expected = cairo_image_surface_create_from_png(reference.c_str());
    cairo_surface_t* actual = cairo_image_surface_create_from_png(drawn.c_str());
    long differing = -1;
    const int w = cairo_image_surface_get_width(expected), h = cairo_image_surface_get_height(expected);
    if (w == cairo_image_surface_get_width(actual) && h == cairo_image_surface_get_height(actual)) {
        differing = 0;
        const unsigned char* a = cairo_image_surface_get_data(actual);
        const unsigned char* b = cairo_image_surface_get_data(expected);
        const int sa = cairo_image_surface_get_stride(actual), sb = cairo_image_surface_get_stride(expected);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    if (std::abs(int(a[y * sa + x * 4 + c]) - int(b[y * sb + x * 4 + c])) > kChannelTolerance) {
                        ++differing;
                        break;
                    }
    }
    cairo_surface_destroy(expected);
    cairo_surface_destroy(actual);
    if (differing >= 0 && differing <= long(kMaxDifferentShare * w * h)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << ": " << differing << " of " << w * h
                                         << " pixels differ (-1: other size); drawn: " << drawn;
}

class HomeSnapshotTest : public HomeTest {};

TEST_F(HomeSnapshotTest, IdleListeningAndNoResult) {
    useShortMinimumInterval();
    setErrorScript(10002);
    showReady();
    advance(4);  // every idle circle pulsing
    EXPECT_TRUE(matchesReference(*screen->view(), "home_idle"));

    startRun();
    advance(1);  // the listening phase under way
    EXPECT_TRUE(matchesReference(*screen->view(), "home_listening"));

    advance(0.5);
    tapListen();
    screen->waitForQueuedEngineWork();
    ASSERT_TRUE(pumpUntil([this] { return screen->isNoResultShown(); }));
    advance(0.5);  // panel in, idle look back
    EXPECT_TRUE(matchesReference(*screen->view(), "home_no_result"));
}

}  // namespace
