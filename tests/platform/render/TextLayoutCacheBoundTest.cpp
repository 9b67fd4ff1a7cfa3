// The drawing's kept layouts: charged at least what the heap holds for
// them, the least recently used let go first, and all of them together under
// their bound in bytes, however long the texts drawn.
#include <gtest/gtest.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/render/TextLayoutCache.h"
#include "platform/ui/FontCacheLock.h"
#include "platform/ui/TextLayout.h"
#include "support/HeapMeasure.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

using testsupport::heapInUse;

class TextLayoutCacheBoundTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
        cr = cairo_create(surface);
        textlayout::FontCacheLock fonts;
        context = pango_cairo_create_context(cr);
        textlayout::prepareContext(context);
    }
    void TearDown() override {
        {
            textlayout::FontCacheLock fonts;
            g_object_unref(context);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        PlatformTest::TearDown();
    }
    // Lays the layout out, as drawing it does.
    static void layOut(PangoLayout* layout) {
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
    }

    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PangoContext* context = nullptr;
};

std::string textOf(const std::string& piece, std::size_t bytes, int variant) {
    std::string text = std::to_string(variant) + " ";
    while (text.size() < bytes) text += piece;
    return text;
}

}  // namespace

TEST_F(TextLayoutCacheBoundTest, ALayoutIsChargedAtLeastWhatItHolds) {
    if (!testsupport::heapIsMeasured()) GTEST_SKIP() << "the allocator's figures are not kept in this build";
    struct Case {
        std::string name;
        std::string piece;
        std::size_t bytes;
        double width;
        int lines;
        double height;
    };
    const std::vector<Case> cases = {
        {"a short label", "Harbour ", 12, 300, 1, 0},
        {"a line of Chinese", "港口灯笼", 60, 300, 1, 0},
        {"two lines of mixed text", "Lantern 港口 ", 300, 200, 2, 0},
        {"a box of Latin", "The quick brown fox jumps over the lazy dog ", 20000, 300, 0, 400},
        {"a box of Chinese", "一二三四五六七八九十", 20000, 300, 0, 400},
        {"a tall box of marked letters", "e\u0301\u0323 ", 60000, 284, 0, 2000},
    };
    const Font font = Font::system(12);
    textlayout::FontCacheLock fonts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = textOf(c.piece, c.bytes, 0);
        // Once, so the faces and glyph caches the text needs are made; then measured.
        {
            TextLayoutCache warm(context);
            layOut(warm.layout(text, font, c.width, c.lines, TextAlignment::Left, c.height));
        }
        // The heap is the process's: a library's own thread may allocate or
        // free beside the measurement. Measured a few times, the least held
        // bounds the charge from below and the most held from above.
        std::size_t leastHeld = SIZE_MAX, mostHeld = 0, charged = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::size_t before = heapInUse();
            TextLayoutCache cache(context);
            PangoLayout* layout = cache.layout(text, font, c.width, c.lines, TextAlignment::Left, c.height);
            layOut(layout);
            const std::size_t after = heapInUse();
            const std::size_t held = after > before ? after - before : 0;
            leastHeld = std::min(leastHeld, held);
            mostHeld = std::max(mostHeld, held);
            charged = cache.bytes();
        }
        EXPECT_GE(charged, leastHeld);
        EXPECT_LE(charged, 3 * mostHeld + 8192) << "and not far more";
    }
}

TEST_F(TextLayoutCacheBoundTest, LongTextsDrawnOneAfterAnotherStayUnderTheBound) {
    const Font font = Font::system(12);
    textlayout::FontCacheLock fonts;
    {
        // The faces and glyphs these texts need are made once, outside the cache.
        TextLayoutCache warm(context);
        layOut(warm.layout(textOf("Lantern 港口 harbour 灯笼 ", 100000, 0), font, 300, 0, TextAlignment::Left, 600));
    }
    const std::size_t before = heapInUse();
    {
        TextLayoutCache cache(context);
        for (int i = 0; i < 40; ++i) {
            const std::string text = textOf("Lantern 港口 harbour 灯笼 ", 100000, i);
            PangoLayout* layout = cache.layout(text, font, 300, 0, TextAlignment::Left, 600);
            layOut(layout);
            EXPECT_LE(cache.bytes(), TextLayoutCache::kMaxBytes);
        }
        EXPECT_LT(cache.size(), 40u) << "the oldest were let go";
        const std::size_t held = heapInUse() - std::min(before, heapInUse());
        EXPECT_LE(held, TextLayoutCache::kMaxBytes + TextLayoutCache::kMaxBytes / 8);
        // The newest stay: drawn again, the same layout.
        const std::string last = textOf("Lantern 港口 harbour 灯笼 ", 100000, 39);
        const std::size_t size = cache.size();
        cache.layout(last, font, 300, 0, TextAlignment::Left, 600);
        EXPECT_EQ(cache.size(), size) << "found, not made again";
    }
}
