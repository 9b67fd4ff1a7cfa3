#include "platform/ui/HtmlPage.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "IdlePainter.h"
#include "platform/render/CairoPainter.h"
#include "platform/ui/DecodedImage.h"
#include "platform/ui/HtmlBounds.h"
#include "platform/ui/Image.h"
#include "support/OneColourPictures.h"
#include "support/RealTimeBound.h"

using namespace platform;

namespace {

struct RunRecorder : IdlePainter {
    std::vector<std::string> runs;
    void drawTextRun(const std::string& text, Point, const TextStyle&, Color) override { runs.push_back(text); }
};

// A page draws its runs only as far as the part of it on screen reaches:
// the pieces of a long word are each many screens wide, and shaping all of
// each at every frame held the main thread. What fits is drawn whole.
TEST(HtmlPageDrawTest, APageDrawsItsRunsOnlyAsFarAsTheAreaItIsGiven) {
    struct Case {
        const char* name;
        std::string html;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"a long word", "<p>" + std::string(4 * kHtmlMaxWordBytes, 'a') + "</p>", false},
        {"short words", "<p>A few short words</p>", true},
    };
    const Rect visible(0, 0, 320, 504);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HtmlPage page(c.html, "http://pages.test/", 1, {});
        page.layout(320, {320, 504});
        RunRecorder painter;
        page.draw(painter, visible);
        ASSERT_FALSE(painter.runs.empty());
        std::string drawn;
        std::size_t longest = 0;
        for (const auto& run : painter.runs) {
            drawn += run;
            longest = std::max(longest, run.size());
        }
        if (c.whole) {
            EXPECT_NE(drawn.find("short"), std::string::npos);
            continue;
        }
        // A screen holds a few dozen letters of a line; no piece is drawn whole.
        EXPECT_LT(longest, kHtmlMaxWordBytes / 4);
    }
}

}  // namespace

namespace {

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A page whose box holds a repeated background picture, with the picture arrived and decoded.
struct TiledPage {
    std::string wanted;
    std::unique_ptr<HtmlPage> page;
    TiledPage(const std::string& html, const std::string& picture) {
        HtmlPage::Callbacks callbacks;
        callbacks.imageWanted = [this](const std::string& url) { wanted = url; };
        page = std::make_unique<HtmlPage>(html, "http://pages.test/", 1, callbacks);
        page->layout(320, {320, 504});
        auto image = Image::fromData(picture, 1);
        EXPECT_TRUE(image && decodedSurface(*image));
        page->setImage(wanted, image);
        page->layout(320, {320, 504});
    }
};

// Pixels 0xRRGGBB of a 2 × 2 picture, row by row.
constexpr guint32 kTileColours[2][2] = {{0xff0000, 0x00ff00}, {0x0000ff, 0xffffff}};

std::string twoByTwoPicture() {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2, 2);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 3; ++c) pixels[y * stride + x * 3 + c] = guchar(kTileColours[y][x] >> (16 - 8 * c));
    return testsupport::savedPicture(pixbuf, "png");
}

}  // namespace

// A 206-byte page, a picture of one pixel repeated over a box a million
// points tall, was drawn one picture a tile over the whole box: minutes of
// the main thread a frame. The tiles are drawn only where the box meets the
// visible area, as one repeating pattern: what the screen's pixels cost.
TEST(HtmlPageDrawTest, ARepeatedBackgroundCostsWhatTheVisibleAreaCosts) {
    struct Recorder : IdlePainter {
        std::size_t pictures = 0;  // drawn one by one
        std::vector<std::pair<Rect, Rect>> tiled;  // area, tile
        void drawImage(const Image&, Rect) override { ++pictures; }
        void drawImageTiled(const Image&, Rect area, Rect tile) override { tiled.emplace_back(area, tile); }
    };
    struct Case {
        const char* repeat;
        Rect area;  // what the visible area (0, 500000, 320, 504) shows of the tiles
    };
    const Case cases[] = {
        {"repeat", Rect(0, 500000, 320, 504)},
        {"repeat-y", Rect(0, 500000, 1, 504)},
    };
    const std::string dot = testsupport::pngOf(1, 1, 0xff0000ff);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repeat);
        TiledPage tiled("<body style=\"margin:0\"><div style=\"height:1000000px;background:url(dot.png) " +
                            std::string(c.repeat) + "\"></div></body>",
                        dot);
        Recorder painter;
        tiled.page->draw(painter, Rect(0, 500000, 320, 504));
        EXPECT_EQ(painter.pictures, 0u);
        ASSERT_EQ(painter.tiled.size(), 1u);
        EXPECT_EQ(painter.tiled[0].first, c.area);
        EXPECT_EQ(painter.tiled[0].second, Rect(0, 0, 1, 1));
    }
    // Out of sight, the box draws nothing of its picture.
    TiledPage below("<body style=\"margin:0\"><div style=\"margin-top:2000px;height:1000000px;"
                    "background:url(dot.png)\"></div></body>",
                    dot);
    Recorder painter;
    below.page->draw(painter, Rect(0, 0, 320, 504));
    EXPECT_EQ(painter.pictures, 0u);
    EXPECT_TRUE(painter.tiled.empty());
}

// The screen shows the repeated picture as the per-tile drawing did: each
// pixel of the visible part of the box takes its tile's pixel, the tiles
// counted from the box's corner, half a million points down.
TEST(HtmlPageDrawTest, ARepeatedBackgroundShowsItsTilesPixelForPixel) {
    TiledPage tiled("<body style=\"margin:0\"><div style=\"height:1000000px;background:url(tile.png)\"></div></body>",
                    twoByTwoPicture());
    constexpr int kWidth = 320, kHeight = 504;
    constexpr double kTop = 500001;  // an odd row: the tiles' second row comes first
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    const double started = threadCpuSeconds();
    {
        CairoPainter painter(cr);
        painter.translate(0, -kTop);
        tiled.page->draw(painter, Rect(0, kTop, kWidth, kHeight));
    }
    const double frame = threadCpuSeconds() - started;
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const guint32 pixel = *reinterpret_cast<const guint32*>(data + y * stride + x * 4) & 0xffffff;
            const guint32 expected = kTileColours[(y + int(kTop)) % 2][x % 2];
            if (pixel != expected && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << pixel << ", not " << expected;
        }
    EXPECT_EQ(wrong, 0);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    std::printf("[ figures ] a 2 x 2 picture repeated over 320 x 1000000 points: a frame took %.1f ms of the "
                "drawing thread\n",
                frame * 1000);
    EXPECT_LT(frame, testsupport::realTimeBound(0.5));
}
