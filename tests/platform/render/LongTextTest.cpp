// A text from outside may be megabytes long. Laying it out and measuring it
// cost what its box can show, not what arrived: the box shows the same as
// for the text's beginning, and nothing the size of the whole text is kept.
#include <gtest/gtest.h>

#include <cairo.h>
#include <malloc.h>
#include <pango/pangocairo.h>

#include <cstring>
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

// Large enough that keeping or laying out the whole text would show plainly in heap use.
constexpr std::size_t kSevenMegabytes = 7 * 1000 * 1000;
// Three bytes in UTF-8; every layout cut below ends with it.
const std::string kEllipsis = "\u2026";

// Words of Latin and Chinese, as feeds mix them, to past `bytes`.
std::string longText(std::size_t bytes = kSevenMegabytes) {
    // Appends the phrase until the size reaches bytes, so the result is at least bytes long and
    // overshoots by less than one phrase.
    std::string text = "Beginning of a long text. ";
    while (text.size() < bytes) text += "The quick brown fox jumps over the lazy dog 一二三四五 ";
    return text;
}

// Heap bytes in use now (not counting what was freed).
std::size_t heapInUse() { return mallinfo2().uordblks; }

// The size check comes first so the compare offset cannot wrap below zero.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class LongTextTest : public testsupport::PlatformTest {};

}  // namespace

// For each shape, the cut must fall inside the text and on a character's first byte, and the
// layout built from the text must still be ellipsized and fill its lines.
TEST_F(LongTextTest, AShownLengthEndsOnACharacterAndNeverCutsWhatCouldShow) {
    struct Case {
        std::string name;
        std::string text;
        double width;
        int lines;
        double height;
    };
    std::string narrowest;  // the narrowest characters of our faces: most of them fit a line
    while (narrowest.size() < 200000) narrowest += "il. ";
    std::string chinese;
    while (chinese.size() < 200000) chinese += "一二三四五";
    // Each case bounds the text either by a line count with height 0 or by a height with a line
    // count of 0.
    const std::vector<Case> cases = {
        {"one line of narrow characters", narrowest, 200, 1, 0},
        {"two lines of narrow characters", narrowest, 200, 2, 0},
        {"a box of narrow characters", narrowest, 284, 0, 300},
        {"two lines of Chinese", chinese, 200, 2, 0},
        {"a box of Chinese", chinese, 240, 0, 500},
        {"mixed text as tall as a row may be", longText(400000), 284, 0, kTallestMeasuredText},
    };
    const Font font = Font::system(12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // shownLength gives the number of leading bytes of the text that are kept.
        const std::size_t shown = textlayout::shownLength(c.text, font, c.width, c.lines, c.height);
        ASSERT_LT(shown, c.text.size()) << "so long a text is cut";
        // UTF-8 continuation bytes have the top bits 10, so a masked value of 0x80 would mean the
        // cut splits a character.
        EXPECT_NE(static_cast<unsigned char>(c.text[shown]) & 0xC0, 0x80) << "at the start of a character";
        // What is laid out still fills its box and ends in the ellipsis: the
        // cut lies past everything the box shows.
        textlayout::FontCacheLock fonts;
        // The measuring layout is used only while the font cache lock is held; the lock is
        // released at the end of each case.
        PangoLayout* layout = textlayout::measuringLayout();
        textlayout::configure(layout, c.text, font, c.width, c.lines, TextAlignment::Left, c.height);
        // The laid-out text is the kept bytes plus the ellipsis; for example, 500 shown bytes give
        // 503.
        EXPECT_EQ(std::strlen(pango_layout_get_text(layout)), shown + kEllipsis.size());
        EXPECT_TRUE(pango_layout_is_ellipsized(layout));
        const int lines = pango_layout_get_line_count(layout);
        // Only fixed line counts are compared, because in the height-bound cases the count depends
        // on the font.
        if (c.lines > 0) EXPECT_EQ(lines, c.lines) << "every line the box has is filled";
    }
    // Five bytes that fit one 100-wide line are kept whole rather than cut.
    EXPECT_EQ(textlayout::shownLength("short", font, 100, 1, 0), 5u) << "a text that fits stays whole";
}

TEST_F(LongTextTest, MeasuringALongTextKeepsNoCopyOfIt) {
    const std::string text = longText();
    const Font font = Font::system(12);
    // Taken after the text is built, so only what measuring keeps is counted.
    const std::size_t before = heapInUse();
    const Size twoLines = measureText(text, font, 200, 2);
    const Size box = measureText(text, font, 284, 0, 300);
    // std::min turns a heap that shrank into a difference of zero instead of a wrapped huge value;
    // the bound is 1 MiB against a text of about 7 MB.
    EXPECT_LT(heapInUse() - std::min(before, heapInUse()), std::size_t(1) << 20)
        << "the measurements are remembered by something small, not by the text";
    // The two-line height equals that of the first 2000 bytes, so nothing past them changes the
    // result.
    EXPECT_EQ(twoLines.height, measureText(text.substr(0, 2000), font, 200, 2).height);
    // A height between 250 and 300 shows that the 300 bound cut the text, not the text running
    // short.
    EXPECT_LE(box.height, 300) << "a height ends the text";
    EXPECT_GT(box.height, 250);
    EXPECT_EQ(measureText(text, font, 200, 2).height, twoLines.height) << "asked again, the same answer";
}

TEST_F(LongTextTest, ALabelShowsALongTextAsItShowsItsBeginning) {
    const std::string text = longText();
    struct Shape {
        std::string name;
        Rect frame;
        int lines;
    };
    const std::vector<Shape> shapes = {{"one line", Rect(10, 10, 300, 20), 1},
                                       {"two lines", Rect(10, 10, 300, 40), 2},
                                       {"a box of lines", Rect(10, 10, 300, 200), 0}};
    auto window = std::make_shared<Window>();
    ViewRenderer renderer{window->bounds().size};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        auto label = std::make_shared<Label>(shape.frame);
        label->setNumberOfLines(shape.lines);
        label->setFont(Font::system(12));
        window->addSubview(label);

        // First renders a 3000-byte prefix and copies the whole surface, stride times pixel rows,
        // as the reference picture.
        label->setText(text.substr(0, 3000));
        renderer.render(*window);
        std::vector<unsigned char> beginning(cairo_image_surface_get_data(renderer.surface()),
                                             cairo_image_surface_get_data(renderer.surface()) +
                                                 cairo_image_surface_get_stride(renderer.surface()) *
                                                     renderer.pixelHeight());
        label->setText(text);
        const std::size_t before = heapInUse();
        renderer.render(*window);
        // Allows 4 MiB of growth, far below the size of the text.
        EXPECT_LT(heapInUse() - std::min(before, heapInUse()), std::size_t(4) << 20)
            << "what is laid out and kept is what the label shows";
        EXPECT_EQ(0, std::memcmp(beginning.data(), cairo_image_surface_get_data(renderer.surface()), beginning.size()))
            << "the same pixels as for the text's first 3000 bytes";
        // Removed so that each shape renders alone in the same window.
        label->removeFromSuperview();
    }
}

TEST_F(LongTextTest, TheDrawingCacheLaysOutOnlyWhatShowsAndTellsTextsApartByIt) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* cr = cairo_create(surface);
    PangoContext* context = nullptr;
    {
        textlayout::FontCacheLock fonts;
        context = pango_cairo_create_context(cr);
    }
    {
        // Scoped so the cache is destroyed before the context it was built on is released.
        TextLayoutCache cache(context);
        const Font font = Font::system(12);
        std::string text = longText();
        PangoLayout* first = cache.layout(text, font, 300, 2, TextAlignment::Left, 40);
        const std::string laidOut = pango_layout_get_text(first);
        EXPECT_LT(laidOut.size(), std::size_t(4096)) << "two lines' worth, not seven megabytes";
        EXPECT_TRUE(endsWith(laidOut, kEllipsis));
        // Everything before the ellipsis is the text's own beginning, byte for byte.
        EXPECT_EQ(laidOut.substr(0, laidOut.size() - kEllipsis.size()), text.substr(0, laidOut.size() - kEllipsis.size()));

        // An equal text returns the same layout pointer rather than a new layout.
        EXPECT_EQ(cache.layout(text, font, 300, 2, TextAlignment::Left, 40), first) << "the same text again";
        text[text.size() - 10] = 'X';  // past what shows: the same picture
        // The same cached layout comes back although the full text differs, so the lookup does not
        // compare the whole text.
        EXPECT_EQ(cache.layout(text, font, 300, 2, TextAlignment::Left, 40), first);
        text[5] = 'X';  // within what shows: another
        PangoLayout* changed = cache.layout(text, font, 300, 2, TextAlignment::Left, 40);
        EXPECT_NE(std::string(pango_layout_get_text(changed)), laidOut);
        // Two entries: the original, and the one for the edit inside the shown part; the edit near
        // the end added none.
        EXPECT_EQ(cache.size(), 2u);
    }
    {
        textlayout::FontCacheLock fonts;
        g_object_unref(context);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
