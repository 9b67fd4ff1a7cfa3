// A text that fits its box is drawn whole, whatever its script and marks;
// a text cut because it cannot show is cut past what shows, between
// grapheme clusters, and a text of nothing but marks is cut all the same.
#include <gtest/gtest.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/TextLayoutCache.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/FontCacheLock.h"
#include "platform/ui/Label.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

const std::string kEllipsis = "\u2026";

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// A drawing context's own layouts, as the renderer's painter keeps them.
class DrawingLayouts {
public:
    DrawingLayouts() {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
        cr_ = cairo_create(surface_);
        textlayout::FontCacheLock fonts;
        context_ = pango_cairo_create_context(cr_);
        textlayout::prepareContext(context_);
        cache_ = std::make_unique<TextLayoutCache>(context_);
    }
    ~DrawingLayouts() {
        cache_.reset();
        {
            textlayout::FontCacheLock fonts;
            g_object_unref(context_);
        }
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    // The layout a label's drawing uses.
    PangoLayout* of(const Label& label) {
        const Rect rect = label.textRect();
        return cache_->layout(label.text(), label.font(), rect.width(), label.numberOfLines(), label.textAlignment(),
                              rect.height());
    }

private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    PangoContext* context_ = nullptr;
    std::unique_ptr<TextLayoutCache> cache_;
};

// Whether a cursor may stand before the byte at `at`: a grapheme cluster's start.
bool startsACluster(const std::string& text, std::size_t at) {
    if (at == 0 || at >= text.size()) return true;
    const glong characters = g_utf8_strlen(text.data(), gssize(text.size()));
    std::vector<PangoLogAttr> attrs(std::size_t(characters) + 1);
    pango_get_log_attrs(text.data(), int(text.size()), -1, pango_language_get_default(), attrs.data(),
                        int(attrs.size()));
    const glong index = g_utf8_pointer_to_offset(text.data(), text.data() + at);
    return attrs[std::size_t(index)].is_cursor_position;
}

std::vector<unsigned char> pixelsOf(const ViewRenderer& renderer) {
    const unsigned char* data = cairo_image_surface_get_data(renderer.surface());
    return {data, data + std::size_t(cairo_image_surface_get_stride(renderer.surface())) * renderer.pixelHeight()};
}

class TextThatFitsTest : public testsupport::PlatformTest {};

}  // namespace

TEST_F(TextThatFitsTest, ALabelWhoseTextFitsDrawsItWhole) {
    struct Case {
        std::string name;
        std::string text;
        Font font;
        int lines;           // the label's line limit
        double wrapWidth;    // 0: as wide as the text's one line; else the width its lines wrap in
    };
    const std::string marked = repeated("l\u0301\u0323", 60);  // a narrow letter with two marks
    const std::vector<Case> cases = {
        {"a notice's subtitle", "分享了“Lantern Harbour”", Font::system(11), 1, 0},
        {"Latin, bold", "Lantern Harbour at Night", Font::boldSystem(15), 1, 0},
        {"Chinese", "夜晚的港口灯笼照亮归途", Font::system(17), 1, 0},
        {"letters with two marks each", marked, Font::system(12), 1, 0},
        {"letters with two marks, small", marked, Font::system(9), 1, 0},
        {"decomposed Vietnamese", "Tie\u0302\u0301ng Vie\u0323\u0302t co\u0301 da\u0302\u0301u", Font::system(14), 1, 0},
        {"Devanagari", "नमस्ते दुनिया क्षत्रिय", Font::system(14), 1, 0},
        {"Thai", "สวัสดีครับ ที่นี่", Font::system(13), 1, 0},
        {"Arabic", "مرحبا بالعالم", Font::system(13), 1, 0},
        {"conjoining Hangul", repeated("\u1100\u1161\u11A8", 5), Font::system(15), 1, 0},
        {"two lines of marked letters", repeated("i\u0301\u0302 ", 40), Font::system(12), 2, 200},
        {"a box of mixed lines", repeated("Harbour 港口 e\u0301\u0300 ", 30), Font::system(13), 0, 150},
    };
    auto window = std::make_shared<Window>();
    ViewRenderer renderer{window->bounds().size, 1};
    DrawingLayouts layouts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Size size = c.wrapWidth > 0 ? measureText(c.text, c.font, c.wrapWidth, 0) : measureText(c.text, c.font);
        const double width = c.wrapWidth > 0 ? c.wrapWidth : std::ceil(size.width);
        ASSERT_LE(width, 300) << "the case is drawn on the window";
        auto label = std::make_shared<Label>(Rect(4, 20, width, std::ceil(size.height)), c.text);
        label->setFont(c.font);
        label->setNumberOfLines(c.lines);
        if (c.lines > 0 && c.wrapWidth > 0) {
            ASSERT_EQ(std::ceil(size.height), std::ceil(measureText(c.text, c.font, width, c.lines).height))
                << "the case's text takes no more lines than the label has";
        }
        window->addSubview(label);

        PangoLayout* layout = layouts.of(*label);
        EXPECT_EQ(std::string(pango_layout_get_text(layout)), c.text) << "laid out whole, no \"…\" put after a cut";
        EXPECT_FALSE(pango_layout_is_ellipsized(layout));

        if (c.lines == 1) {
            // On pixels: the same as drawn with room to spare.
            renderer.render(*window);
            const auto fitting = pixelsOf(renderer);
            label->setFrame(Rect(4, 20, width + 200, std::ceil(size.height)));
            renderer.render(*window);
            EXPECT_EQ(fitting, pixelsOf(renderer)) << "drawn as when the box is far wider";
        }
        label->removeFromSuperview();
    }
}

TEST_F(TextThatFitsTest, MarkedLettersAreCutAtTheBoxsEdgeNotBeforeIt) {
    const Font font = Font::system(12);
    struct Case {
        std::string name;
        std::string letter;
    };
    // Up to four marks stacked on a letter come free with it: a line of such
    // letters is ended where the box ends, not where a count of characters
    // that took each mark for a letter of its own would end it.
    const std::vector<Case> cases = {
        {"a narrow letter with two marks", "l\u0301\u0323"},
        {"a narrow letter with four marks", "l\u0301\u0323\u0300\u0330"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = repeated(c.letter, 4000);
        textlayout::FontCacheLock fonts;
        PangoLayout* layout = textlayout::measuringLayout();
        textlayout::configure(layout, text, font, 300, 1);
        EXPECT_TRUE(pango_layout_is_ellipsized(layout)) << "the line is ended by the layout at the box's edge";
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        EXPECT_GT(double(logical.width) / PANGO_SCALE, 285) << "the line is drawn across the 300 points of its box";
    }
}

// A label of one line filled with letters of four marks each, exactly as
// wide as they are: drawn whole, its last letter where a "…" would stand if
// the marks were counted early.
TEST_F(TextThatFitsTest, ALineOfLettersWithFourMarksShowsNoEllipsisEarly) {
    const Font font = Font::system(12);
    const std::string text = repeated("l\u0301\u0323\u0300\u0330", 80);
    const Size size = measureText(text, font);
    ASSERT_LE(size.width, 300) << "the line fits on the window";
    auto window = std::make_shared<Window>();
    auto label = std::make_shared<Label>(Rect(4, 20, std::ceil(size.width), std::ceil(size.height)), text);
    label->setFont(font);
    label->setNumberOfLines(1);
    window->addSubview(label);
    DrawingLayouts layouts;
    PangoLayout* layout = layouts.of(*label);
    EXPECT_EQ(std::string(pango_layout_get_text(layout)), text) << "laid out whole, no \"…\" put after a cut";
    EXPECT_FALSE(pango_layout_is_ellipsized(layout));
    // On pixels: the right end of the line is drawn as when the box is far wider.
    ViewRenderer renderer{window->bounds().size, 1};
    renderer.render(*window);
    const auto fitting = pixelsOf(renderer);
    label->setFrame(Rect(4, 20, std::ceil(size.width) + 200, std::ceil(size.height)));
    renderer.render(*window);
    EXPECT_EQ(fitting, pixelsOf(renderer)) << "drawn as when the box is far wider";
}

TEST_F(TextThatFitsTest, ACutFallsBetweenGraphemeClusters) {
    struct Case {
        std::string name;
        std::string piece;
    };
    const std::vector<Case> cases = {
        {"a letter with two marks", "l\u0301\u0323"},
        {"a letter with four marks", "a\u0300\u0301\u0302\u0303"},
        {"Devanagari conjuncts", "क्षि"},
        {"conjoining Hangul", "\u1100\u1161\u11A8"},
        {"flags", "\U0001F1EB\U0001F1F7"},
        {"a family joined by zero-width joiners", "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
        {"Latin and Chinese", "ab 港口 "},
    };
    const Font font = Font::system(12);
    for (const auto& c : cases) {
        for (double width : {20.0, 57.0, 100.0, 300.0}) {
            for (int offset = 0; offset < 3; ++offset) {
                SCOPED_TRACE(c.name + ", width " + std::to_string(width) + ", offset " + std::to_string(offset));
                // Shifted by a letter or two, so the count ends at each place within a cluster.
                const std::string text = std::string(std::size_t(offset), 'i') + repeated(c.piece, 2000);
                const std::size_t shown = textlayout::shownLength(text, font, width, 1, 0);
                ASSERT_LT(shown, text.size());
                EXPECT_GT(shown, 0u);
                EXPECT_TRUE(startsACluster(text, shown)) << "cut at byte " << shown;
            }
        }
    }
}

TEST_F(TextThatFitsTest, ATextOfNothingButMarksIsCutAsSoonAsAnother) {
    const Font font = Font::system(12);
    const std::string narrowest = repeated("l", 1000000);
    const std::string marks = repeated("\u0301", 1000000);
    for (double width : {100.0, 300.0}) {
        SCOPED_TRACE(width);
        const std::size_t plain = textlayout::shownLength(narrowest, font, width, 1, 0);
        const std::size_t marked = textlayout::shownLength(marks, font, width, 1, 0);
        EXPECT_LE(marked, 5 * plain * 2) << "five marks for each narrowest letter, two bytes each, at the most";
        EXPECT_GT(marked, 0u);
    }
    const std::size_t tall = textlayout::shownLength(marks, font, 284, 0, kTallestMeasuredText);
    EXPECT_LT(tall, marks.size() / 2) << "a megabyte of marks does not reach the layout whole";
}
