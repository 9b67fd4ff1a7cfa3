#include <gtest/gtest.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/render/CairoPainter.h"
#include "platform/render/ScaledImageCache.h"
#include "platform/render/TextLayoutCache.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/DecodedImage.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"
#include "support/SurfacePixels.h"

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
    static std::string pngOf(cairo_surface_t* s) { return surfacepixels::pngBytes(s); }
    static long differingPixels(cairo_surface_t* a, cairo_surface_t* b) {
        return surfacepixels::differingChannels(a, b, 1);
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
    decodedSurface(*picture);  // as the image loaders hand pictures to views: decoded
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
    // The same width at another height is another copy.
    cairo_surface_t* taller = cache.scaled(source, 100, 80);
    ASSERT_NE(taller, nullptr);
    EXPECT_EQ(cairo_image_surface_get_height(taller), 80);
    EXPECT_EQ(cairo_image_surface_get_height(cache.scaled(source, 100, 50)), 50);
    EXPECT_EQ(cache.size(), 2u);
    for (int w = 1; w <= 40; ++w) ASSERT_NE(cache.scaled(source, w, w), nullptr);
    EXPECT_EQ(cache.size(), ScaledImageCache::kMaxEntries);
    // Too many pixels for the cache: drawn the plain way instead.
    EXPECT_EQ(cache.scaled(source, 5000, 5000), nullptr);
    EXPECT_EQ(cache.scaled(nullptr, 10, 10), nullptr);
    // Five pictures shown at a million pixels each: the fifth copy takes
    // the place of the oldest, though the count would allow more. Each copy
    // is marked, so a copy made again tells itself from the one kept.
    static cairo_user_data_key_t mark;
    ScaledImageCache large;
    std::vector<cairo_surface_t*> pictures;
    for (int i = 0; i < 5; ++i) {
        pictures.push_back(stripes(64, 64));
        cairo_surface_t* copy = large.scaled(pictures.back(), 1000, 1000);
        ASSERT_NE(copy, nullptr);
        cairo_surface_set_user_data(copy, &mark, pictures.back(), nullptr);
    }
    EXPECT_EQ(large.size(), 4u);
    for (int i = 4; i >= 1; --i)
        EXPECT_EQ(cairo_surface_get_user_data(large.scaled(pictures[i], 1000, 1000), &mark), pictures[i])
            << "kept: picture " << i;
    EXPECT_EQ(cairo_surface_get_user_data(large.scaled(pictures[0], 1000, 1000), &mark), nullptr)
        << "the oldest went";
    for (auto* picture : pictures) cairo_surface_destroy(picture);
    // The source lives on in the cache after its owner let go.
    cairo_surface_destroy(source);
    EXPECT_EQ(cairo_image_surface_get_width(cache.scaled(source, 40, 40)), 40);
}

// The bytes of the pictures still alive among those it was told of, counted
// apart from the cache: each picture's bytes leave the count when its last
// reference goes, whoever held it.
class LivePictureBytes {
public:
    void track(cairo_surface_t* surface) {
        const std::size_t bytes =
            std::size_t(cairo_image_surface_get_stride(surface)) * std::size_t(cairo_image_surface_get_height(surface));
        records_.push_back({this, bytes});
        live_ += bytes;
        static cairo_user_data_key_t key;
        cairo_surface_set_user_data(surface, &key, &records_.back(), [](void* data) {
            auto* record = static_cast<Record*>(data);
            record->owner->live_ -= record->bytes;
        });
    }
    std::size_t live() const { return live_; }

private:
    struct Record {
        LivePictureBytes* owner;
        std::size_t bytes;
    };
    std::deque<Record> records_;  // stable addresses for the pictures' notes
    std::size_t live_ = 0;
};

// Each copy keeps its source alive, so the sources count: large pictures
// shown as thumbnails, one after another as a list scrolls and its views go,
// would otherwise keep a whole decoded picture each for every entry. What
// the cache keeps is counted here by the pictures still alive, sources and
// copies, once the test has let go of its own references.
TEST_F(DrawingCostTest, TheScaledCopiesAndTheSourcesTheyKeepStayWithinTheByteBound) {
    LivePictureBytes kept;  // outlives the cache, which releases into it
    ScaledImageCache cache;
    for (int i = 0; i < 40; ++i) {
        cairo_surface_t* source = stripes(1200, 1200);  // 5.8 MB decoded
        kept.track(source);
        cairo_surface_t* copy = cache.scaled(source, 120, 120);
        ASSERT_NE(copy, nullptr) << i;
        kept.track(copy);
        cairo_surface_destroy(source);
        ASSERT_LE(kept.live(), ScaledImageCache::kMaxBytes) << "after " << i + 1;
        ASSERT_LE(cache.bytes(), ScaledImageCache::kMaxBytes) << "after " << i + 1;
    }
    EXPECT_GE(kept.live(), 4 * std::size_t(1200 * 4 * 1200)) << "what fits is kept";
    EXPECT_GE(cache.size(), 4u) << "what fits is kept";
    // One picture at several sizes keeps its source once.
    ScaledImageCache sizes;
    cairo_surface_t* source = stripes(1200, 1200);
    for (int w = 10; w < 10 + int(ScaledImageCache::kMaxEntries); ++w) ASSERT_NE(sizes.scaled(source, w, w), nullptr);
    EXPECT_EQ(sizes.size(), ScaledImageCache::kMaxEntries);
    cairo_surface_destroy(source);
    // A source too large to be kept with its copy is drawn the plain way.
    cairo_surface_t* huge = stripes(3000, 3000);  // 36 MB
    EXPECT_EQ(cache.scaled(huge, 100, 100), nullptr);
    cairo_surface_destroy(huge);
}

}  // namespace

// Text drawn from a kept layout, frame after frame and between other texts,
// gives exactly the pixels of text laid out afresh for one drawing.
TEST_F(DrawingCostTest, TextFromAKeptLayoutDrawsTheFreshPixels) {
    struct Case {
        std::string text;
        Rect rect;
        Font font;
        TextAlignment alignment;
        int maxLines;
        Color color;
    };
    const std::vector<Case> cases = {
        {"长按歌词可以分享", Rect(100, 5, 120, 20), Font::system(13), TextAlignment::Center, 1, {1, 0, 0, 0.55}},
        {"Lantern Harbour", Rect(10.25, 40.5, 200, 22), Font::boldSystem(17), TextAlignment::Left, 1, Color::white()},
        {"A line long enough to wrap and then end in an ellipsis when the box runs out of room",
         Rect(20, 70, 140, 40), Font::system(14), TextAlignment::Right, 0, Color::gray(0.3)},
        {"Two lines at most, whatever the text holds beyond them, so the rest is cut", Rect(5, 120, 150, 80),
         Font::system(15), TextAlignment::Left, 2, {0.2, 0.6, 1, 1}},
    };
    auto fresh = [](const Case& c) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 440);
        cairo_t* cr = cairo_create(s);
        cairo_scale(cr, 2, 2);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        textlayout::prepareContext(pango_layout_get_context(layout));
        pango_layout_context_changed(layout);
        textlayout::configure(layout, c.text, c.font, c.rect.width(), c.maxLines, c.alignment);
        if (c.maxLines <= 0) {
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            pango_layout_set_height(layout, int(c.rect.height() * PANGO_SCALE));
        }
        cairo_set_source_rgba(cr, c.color.red, c.color.green, c.color.blue, c.color.alpha);
        cairo_move_to(cr, c.rect.minX(), c.rect.minY());
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_flush(s);
        return s;
    };
    cairo_surface_t* kept = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 440);
    cairo_t* cr = cairo_create(kept);
    cairo_scale(cr, 2, 2);
    {
        CairoPainter painter(cr);
        for (int frame = 0; frame < 3; ++frame) {
            for (const auto& c : cases) {
                cairo_save(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
                cairo_paint(cr);
                cairo_restore(cr);
                painter.drawText(c.text, c.rect, c.font, c.color, c.alignment, c.maxLines);
                cairo_surface_flush(kept);
                cairo_surface_t* expected = fresh(c);
                EXPECT_EQ(pngOf(kept), pngOf(expected)) << c.text << " frame " << frame;
                cairo_surface_destroy(expected);
            }
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(kept);
}

TEST_F(DrawingCostTest, KeptTextLayoutsAreReusedAndBounded) {
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    {
        TextLayoutCache cache(context);
        PangoLayout* first = cache.layout("tip", Font::system(13), 120, 1, TextAlignment::Center, 20);
        EXPECT_EQ(cache.layout("tip", Font::system(13), 120, 1, TextAlignment::Center, 20), first);
        // The height of a one-line box does not matter; anything else does.
        EXPECT_EQ(cache.layout("tip", Font::system(13), 120, 1, TextAlignment::Center, 30), first);
        EXPECT_EQ(cache.size(), 1u);
        EXPECT_NE(cache.layout("tip", Font::boldSystem(13), 120, 1, TextAlignment::Center, 20), first);
        EXPECT_NE(cache.layout("tip", Font::system(13), 121, 1, TextAlignment::Center, 20), first);
        EXPECT_NE(cache.layout("tip", Font::system(13), 120, 0, TextAlignment::Center, 20), first);
        EXPECT_NE(cache.layout("tip", Font::system(13), 120, 1, TextAlignment::Left, 20), first);
        EXPECT_NE(cache.layout("tap", Font::system(13), 120, 1, TextAlignment::Center, 20), first);
        // Without a line count the height cuts the text: each height its own
        // layout, and no height (no cut) another.
        const std::string longer = "A line long enough to wrap over several lines of a narrow box";
        auto linesAt = [&](double height) {
            return pango_layout_get_line_count(cache.layout(longer, Font::system(14), 120, 0, TextAlignment::Left, height));
        };
        const int cutAt20 = linesAt(20), cutAt40 = linesAt(40), uncut = linesAt(0);
        EXPECT_LT(cutAt20, cutAt40);
        EXPECT_LT(cutAt40, uncut);
        EXPECT_EQ(linesAt(20), cutAt20) << "asked again, in between the others";
        for (int i = 0; i < 200; ++i) cache.layout(std::to_string(i), Font::system(13), 120, 1, TextAlignment::Left, 0);
        EXPECT_EQ(cache.size(), TextLayoutCache::kMaxEntries);
    }
    g_object_unref(context);
}
