#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <string>

#include "platform/render/ScaledImageCache.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

// What keeps a frame cheap must not change what it shows: a round view
// drawn without its redundant clip, and a picture drawn from a copy scaled
// once, give the pixels the plain way gives.
class DrawingCostTest : public testsupport::PlatformTest {
protected:
    // A picture with detail in it (stripes and a soft edge), so a scaling
    // filter's work shows in every pixel.
    static cairo_surface_t* stripes(int w, int h) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(s);
        for (int x = 0; x < w; x += 6) {
            cairo_set_source_rgba(cr, (x % 12) ? 0.9 : 0.1, 0.4, double(x) / w, 0.5 + 0.5 * (x % 18) / 18);
            cairo_rectangle(cr, x, 0, 3, h);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        return s;
    }
    static std::string pngOf(cairo_surface_t* s) {
        std::string bytes;
        cairo_surface_write_to_png_stream(
            s,
            [](void* out, const unsigned char* data, unsigned int n) {
                static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), n);
                return CAIRO_STATUS_SUCCESS;
            },
            &bytes);
        return bytes;
    }
    static long differingPixels(cairo_surface_t* a, cairo_surface_t* b) {
        int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
        int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
        long differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 4; ++x)
                if (std::abs(int(cairo_image_surface_get_data(a)[y * sa + x]) -
                             int(cairo_image_surface_get_data(b)[y * sb + x])) > 1)
                    ++differing;
        return differing;
    }
};

// A view that keeps the default drawing but says nothing about it.
class Plainish : public View {
public:
    using View::View;
};

TEST_F(DrawingCostTest, OnlyARoundViewThatDrawsNothingButItsBackgroundGoesUnclipped) {
    auto round = [](std::shared_ptr<View> v) {
        v->setFrame(Rect(0, 0, 40, 40));
        v->setCornerRadius(20);
        v->setClipsToBounds(true);
        return v;
    };
    auto plain = round(std::make_shared<View>());
    EXPECT_FALSE(plain->needsClip());
    auto withChild = round(std::make_shared<View>());
    withChild->addSubview(std::make_shared<View>(Rect(-10, -10, 60, 60)));
    EXPECT_TRUE(withChild->needsClip());
    // Subclasses that draw more (a picture can reach past the corners) or
    // that do not say they draw only the background keep the clip.
    EXPECT_TRUE(round(std::make_shared<ImageView>(Rect()))->needsClip());
    EXPECT_TRUE(round(std::make_shared<Plainish>(Rect()))->needsClip());
    auto unclipped = std::make_shared<View>(Rect(0, 0, 40, 40));
    EXPECT_FALSE(unclipped->needsClip());

    // Round, translucent and scaled, as the home screen's pulsing circles:
    // the same pixels as the clipped drawing of a subclass that keeps it.
    auto draw = [&](std::shared_ptr<View> circle) {
        auto w = std::make_shared<Window>();
        w->setBackgroundColor(Color::white());
        circle->setFrame(Rect(100, 200, 90, 90));
        circle->setCornerRadius(45);
        circle->setClipsToBounds(true);
        circle->setBackgroundColor({0.45, 0.62, 0.95, 0.8});
        circle->setTransform(AffineTransform::scale(1.37, 1.37));
        w->addSubview(circle);
        auto renderer = std::make_unique<ViewRenderer>(w->bounds().size, 2);
        renderer->render(*w);
        return renderer;
    };
    auto unclippedCircle = draw(std::make_shared<View>());
    auto clippedCircle = draw(std::make_shared<Plainish>(Rect()));
    EXPECT_LT(differingPixels(unclippedCircle->surface(), clippedCircle->surface()), 200);
}

TEST_F(DrawingCostTest, APictureScaledOnWholePixelsIsScaledOnceAndDrawsAsInPlace) {
    cairo_surface_t* source = stripes(173, 97);
    auto picture = Image::fromData(pngOf(source));
    ASSERT_TRUE(picture);
    // 124 x 70 points are 248 x 140 pixels: drawn from the cached copy.
    auto view = std::make_shared<ImageView>(Rect(30, 50, 124, 70));
    view->setImage(picture);
    view->setContentMode(ContentMode::ScaleToFill);
    auto window = std::make_shared<Window>();
    window->setBackgroundColor(Color::white());
    window->addSubview(view);
    ViewRenderer renderer(window->bounds().size, 2);
    renderer.render(*window);
    renderer.render(*window);  // the second frame from the same copy

    // The same picture scaled in place, as drawing did without the copy.
    cairo_surface_t* expected = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, renderer.pixelWidth(),
                                                           renderer.pixelHeight());
    cairo_t* cr = cairo_create(expected);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, 2, 2);
    cairo_rectangle(cr, 30, 50, 124, 70);
    cairo_clip(cr);
    cairo_translate(cr, 30, 50);
    cairo_scale(cr, 124.0 / 173, 70.0 / 97);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(expected);
    EXPECT_EQ(differingPixels(renderer.surface(), expected), 0);
    cairo_surface_destroy(expected);
    cairo_surface_destroy(source);
}

TEST_F(DrawingCostTest, TheScaledCopiesAreReusedAndBounded) {
    cairo_surface_t* source = stripes(64, 64);
    ScaledImageCache cache;
    cairo_surface_t* first = cache.scaled(source, 100, 50);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(first), 100);
    EXPECT_EQ(cache.scaled(source, 100, 50), first);
    EXPECT_EQ(cache.size(), 1u);
    for (int w = 1; w <= 40; ++w) ASSERT_NE(cache.scaled(source, w, w), nullptr);
    EXPECT_EQ(cache.size(), ScaledImageCache::kMaxEntries);
    // Too many pixels for the cache: drawn the plain way instead.
    EXPECT_EQ(cache.scaled(source, 5000, 5000), nullptr);
    EXPECT_EQ(cache.scaled(nullptr, 10, 10), nullptr);
    // The source lives on in the cache after its owner let go.
    cairo_surface_destroy(source);
    EXPECT_EQ(cairo_image_surface_get_width(cache.scaled(source, 40, 40)), 40);
}

}  // namespace
