/*
 * Renders a view through ViewRenderer, copies the result into an ARGB32 surface and counts, with
 * differingPixels, the pixels that stray past a per-channel tolerance from a PNG read back with
 * cairo. The match passes when that count stays within a small share of the rendered pixels. A
 * missing, unreadable or differing reference fails with the drawn image written beside the test's
 * temporary files, unless update mode rewrites the reference.
 */
#include "support/snapshot/SnapshotMatcher.h"

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/render/ViewRenderer.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// A pixel counts as differing once any one of its four channels is more than 24 levels away from
// the reference's.
constexpr int kChannelTolerance = 24;       // out of 255
// Half a percent: for a 200 × 100 pixel drawing, 20000 × 0.005 = 100 pixels may differ before the
// match fails.
constexpr double kMaxDifferentShare = 0.005;  // of all pixels

// Lets a unique_ptr own a cairo surface, so every return path below destroys the surfaces it made.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Update mode is on only when the variable is exactly "1"; any other value, or none, leaves
// references untouched.
bool updating() {
    const char* flag = std::getenv("ZORVEK_UPDATE_SNAPSHOTS");
    return flag && std::string(flag) == "1";
}

// How many pixels differ by more than the tolerance in any channel; -1 when
// the sizes differ.
long differingPixels(cairo_surface_t* a, cairo_surface_t* b) {
    // Flushing first makes pending drawing reach the memory that cairo_image_surface_get_data
    // returns.
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    // Only equal sizes are compared; otherwise the caller gets -1, which never passes.
    int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return -1;
    const unsigned char* pa = cairo_image_surface_get_data(a);
    const unsigned char* pb = cairo_image_surface_get_data(b);
    int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
    long differing = 0;
    // Four bytes per pixel in each surface, rows stepped by that surface's own stride; the break
    // counts a pixel once, however many channels are off.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(pa[y * sa + x * 4 + c]) - int(pb[y * sb + x * 4 + c])) > kChannelTolerance) {
                    ++differing;
                    break;
                }
    return differing;
}

}  // namespace

::testing::AssertionResult matchesSnapshot(platform::View& view, const fs::path& referenceDir, const std::string& name,
                                           double scale) {
    view.layoutIfNeeded();
    platform::ViewRenderer renderer(view.bounds().size, scale);
    renderer.render(view);
    // The drawn image goes to GoogleTest's temporary folder, never beside the references.
    fs::path actual = fs::path(::testing::TempDir()) / (name + ".actual.png");
    fs::path reference = referenceDir / (name + ".png");

    // With no reference, update mode writes one and passes; if that write fails, it falls through
    // to the ordinary failure.
    if (!fs::exists(reference)) {
        if (updating() && renderer.writePng(reference)) return ::testing::AssertionSuccess();
        renderer.writePng(actual);
        return ::testing::AssertionFailure() << "no reference " << reference << "; drawn: " << actual;
    }
    // cairo reports a missing or broken PNG through the surface's status, so that status is
    // checked before any pixel is read.
    Surface expected(cairo_image_surface_create_from_png(reference.c_str()));
    if (cairo_surface_status(expected.get()) != CAIRO_STATUS_SUCCESS)
        return ::testing::AssertionFailure() << "cannot read " << reference;
    // Compare in the same pixel format the reference was read into.
    Surface drawn(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, renderer.pixelWidth(), renderer.pixelHeight()));
    cairo_t* cr = cairo_create(drawn.get());
    cairo_set_source_surface(cr, renderer.surface(), 0, 0);
    // SOURCE copies each pixel, alpha included, instead of blending it over the new surface's
    // contents.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);

    long differing = differingPixels(drawn.get(), expected.get());
    long total = long(renderer.pixelWidth()) * renderer.pixelHeight();
    // The check differing >= 0 keeps a size mismatch (-1) from passing; the limit is truncated
    // toward zero.
    if (differing >= 0 && differing <= long(kMaxDifferentShare * total)) return ::testing::AssertionSuccess();
    // A mismatch in update mode rewrites the reference and passes.
    if (updating() && renderer.writePng(reference)) return ::testing::AssertionSuccess();
    renderer.writePng(actual);
    auto failure = ::testing::AssertionFailure();
    if (differing < 0) failure << "size differs from " << reference;
    else failure << differing << " of " << total << " pixels differ from " << reference;
    return failure << "; drawn: " << actual;
}

}  // namespace testsupport
