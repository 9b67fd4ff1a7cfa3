#include "platform/ui/HtmlPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IdlePainter.h"
#include "platform/ui/HtmlBounds.h"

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
