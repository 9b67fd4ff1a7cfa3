#include <cairo.h>

#include <cstdlib>
#include <filesystem>

#include "shell/ShellTestSupport.h"

using shelltest::ShellTest;

namespace {

// A channel may differ this much (anti-aliasing, font hinting) ...
constexpr int kChannelTolerance = 40;
// ... and this share of the pixels may differ more before a picture counts as changed.
constexpr double kAllowedShare = 0.003;

std::filesystem::path referenceDir() { return std::filesystem::path(__FILE__).parent_path() / "snapshots"; }

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// The rows [top, top + height) of what the renderer drew, as a surface of their own.
Surface crop(cairo_surface_t* source, int top, int height) {
    int width = cairo_image_surface_get_width(source);
    Surface out(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    cairo_t* cr = cairo_create(out.get());
    cairo_set_source_surface(cr, source, 0, -top);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out.get());
    return out;
}

// The share of pixels that differ beyond the tolerance; 1 when the sizes differ.
double differingShare(cairo_surface_t* a, cairo_surface_t* b) {
    int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return 1;
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    long differing = 0;
    for (int y = 0; y < h; ++y) {
        auto* ra = reinterpret_cast<const uint8_t*>(cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a));
        auto* rb = reinterpret_cast<const uint8_t*>(cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b));
        for (int x = 0; x < w * 4; x += 4)
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(ra[x + c]) - int(rb[x + c])) > kChannelTolerance) {
                    ++differing;
                    break;
                }
    }
    return double(differing) / (double(w) * h);
}

}  // namespace

// Pictures of the shell compared with the references in snapshots/. After a
// deliberate change of the drawing, ZORVEK_UPDATE_SNAPSHOTS=1 rewrites them.
class ShellSnapshotTest : public ShellTest {
protected:
    void expectMatches(cairo_surface_t* actual, const std::string& name) {
        auto reference = referenceDir() / name;
        if (std::getenv("ZORVEK_UPDATE_SNAPSHOTS")) {
            std::filesystem::create_directories(referenceDir());
            ASSERT_EQ(cairo_surface_write_to_png(actual, reference.c_str()), CAIRO_STATUS_SUCCESS);
            return;
        }
        Surface expected(cairo_image_surface_create_from_png(reference.c_str()), cairo_surface_destroy);
        ASSERT_EQ(cairo_surface_status(expected.get()), CAIRO_STATUS_SUCCESS) << "no reference " << reference;
        double share = differingShare(actual, expected.get());
        if (share > kAllowedShare) {
            auto written = std::filesystem::path(::testing::TempDir()) / ("actual_" + name);
            cairo_surface_write_to_png(actual, written.c_str());
            ADD_FAILURE() << name << ": " << share * 100 << "% of the pixels differ; the picture drawn now is "
                          << written;
        }
    }

    platform::ViewRenderer renderer{{320, 568}};
};

TEST_F(ShellSnapshotTest, StartScreen) {
    launch();
    renderer.render(*delegate->window());
    expectMatches(renderer.surface(), "shell_start.png");
}

TEST_F(ShellSnapshotTest, TabBarWithEachTabSelected) {
    launch();
    constexpr int kBarPixels = 66 * 2;
    for (std::size_t i : {0, 1, 3, 4, 2}) {
        ASSERT_TRUE(driver->tapTag(WexTabBarController::kItemTagBase + int(i)));
        // The messages and personal tabs offer the login screen when nobody is signed in.
        auto root = delegate->window()->rootViewController();
        if (root->presentedViewController()) {
            root->dismissViewController(false);
            driver->advance(1);
        }
        renderer.render(*delegate->window());
        auto bar = crop(renderer.surface(), renderer.pixelHeight() - kBarPixels, kBarPixels);
        expectMatches(bar.get(), "tabbar_" + std::to_string(i) + ".png");
    }
}

TEST_F(ShellSnapshotTest, ComparisonSeesAChangedDrawing) {
    launch();
    renderer.render(*delegate->window());
    Surface before = crop(renderer.surface(), 0, renderer.pixelHeight());
    shell()->moreNotifySpot()->setHidden(false);  // a 6-point dot
    shell()->tabBar()->centerLabel()->setText("Listen now");
    renderer.render(*delegate->window());
    EXPECT_GT(differingShare(renderer.surface(), before.get()), 0.0);
    EXPECT_LT(differingShare(renderer.surface(), before.get()), kAllowedShare * 10);
}
