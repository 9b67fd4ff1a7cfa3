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
    bool drew(const std::string& text) const {
        for (const auto& run : runs)
            if (run.find(text) != std::string::npos) return true;
        return false;
    }
};

std::string starredList() {
    std::string html = "<style>li::before { content: \"\xE2\x98\x85 \" }</style><ul>\n";
    for (int i = 0; i < 900; ++i) html += "<li>Song " + std::to_string(i) + " is played once more</li>\n";
    return html + "</ul>";
}

// Each term's note shows while it is tapped (or the pointer is over it).
std::string glossary() {
    std::string html = "<style>body, p { margin: 0 } .tip:hover::after { content: attr(data-tip) }</style>\n";
    for (int i = 0; i < 600; ++i)
        html += "<p><span class=\"tip\" data-tip=\" a short note on term " + std::to_string(i) +
                " that the reader sees when it is tapped\">Term " + std::to_string(i) +
                "</span>: the meaning of the term in a few plain words</p>\n";
    return html;
}

std::string iconList() {
    std::string html = "<style>.icon-star::before { content: \"\\e001\"; font-family: icons }</style><ul>\n";
    for (int i = 0; i < 2000; ++i)
        html += "<li><i class=\"icon icon-star\"></i> Song " + std::to_string(i) + " by the band</li>\n";
    return html + "</ul>";
}

// With a sheet of a dozen rules each item uses.
std::string numberedList() {
    std::string html = "<style>li { color: #222 } ol li { margin: 2px } li:hover { color: red } li:active { color: blue }\n"
                       "ol > li { padding: 1px } li + li { border-top: 1px solid #eee } li:first-child { font-weight: bold }\n"
                       "li:last-child { font-style: italic } body li { line-height: 1.4 } html li { font-size: 15px }\n"
                       "li[class] { color: green } li:not(.done) { text-decoration: none }</style>\n<ol>\n";
    for (int i = 0; i < 5000; ++i) html += "<li>Track " + std::to_string(i) + " fades out</li>\n";
    return html + "</ol>";
}

std::string nestedQuotes() {
    std::string html = "<style>q::before { content: \"\xE2\x80\x9C\" } q::after { content: \"\xE2\x80\x9D\" }</style>\n";
    for (int i = 0; i < 600; ++i)
        html += "<p>Verse " + std::to_string(i) +
                ": she said <q>he sang <q>one more song</q> before the lights went out</q> and we all went home.</p>\n";
    return html;
}

std::string longTable() {
    std::string html = "<table>\n<tr><th>#</th><th>Title</th><th>Length</th></tr>\n";
    for (int i = 0; i < 1000; ++i)
        html += "<tr><td>" + std::to_string(i) + "</td><td>A song of the year</td><td>3:45</td></tr>\n";
    return html + "</table>";
}

}  // namespace

// Pages a browser shows whole, each larger than the bounds once let
// through: a long list with a marker of the page's own, a glossary with a
// note on each term that a tap shows, a list of icons from a font, a
// numbered list of thousands, paragraphs of quotes within quotes and a
// long table. Each shows whole: its last item is laid out, in the text and
// drawn when the page is scrolled to its end.
TEST(HtmlLargestPagesTest, PagesABrowserShowsWholeShowToTheirLastItem) {
    const struct {
        const char* name;
        std::string html;
        std::string lastText;  // in the page's text
        std::string lastRun;   // drawn at the page's end
    } cases[] = {
        {"900 starred items", starredList(), "\xE2\x98\x85 Song 899 is played once more", "899"},
        {"a glossary of 600 terms", glossary(), "Term 599: the meaning of the term in a few plain words", "599"},
        {"2 000 icon items", iconList(), "Song 1999 by the band", "1999"},
        {"5 000 numbered items", numberedList(), "Track 4999 fades out", "5000."},
        {"600 paragraphs of nested quotes", nestedQuotes(),
         "Verse 599: she said \xE2\x80\x9Che sang \xE2\x80\x9Cone more song\xE2\x80\x9D before the lights went "
         "out\xE2\x80\x9D and we all went home.",
         "599:"},
        {"a table of 1 000 rows", longTable(), "999 A song of the year 3:45", "999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HtmlPage page(c.html, "", 1, {});
        EXPECT_FALSE(page.cut());
        const double height = page.layout(320, {320, 504});
        const std::string text = page.text();
        EXPECT_NE(text.find(c.lastText), std::string::npos) << text.substr(text.size() - std::min<std::size_t>(text.size(), 200));
        RunRecorder painter;
        page.draw(painter, Rect(0, height - 504, 320, 504));
        EXPECT_TRUE(painter.drew(c.lastRun));
    }
}

// The glossary's notes are counted for the chain of elements a tap
// restyles, not for every term: the page shows whole, and a tap on a term
// (which makes its :hover rules match) leaves it whole and within the
// bound. (The renderer builds no ::after for a :hover rule at all; were it
// to, it would build the tapped term's note only.)
TEST(HtmlLargestPagesTest, ALongGlossaryWithANoteOnHoverStaysWholeWhenATermIsTapped) {
    const HtmlLimits limits;
    HtmlPage page(glossary(), "", 1, {});
    EXPECT_FALSE(page.cut());
    page.layout(320, {320, 504});
    const std::string before = page.text();
    page.tap({12, 8});
    page.layout(320, {320, 504});
    EXPECT_NE(page.text().find("Term 599: the meaning"), std::string::npos);
    EXPECT_EQ(page.text().find("a short note on term 1 "), std::string::npos) << "a note of a term not tapped";
    EXPECT_LE(page.shape().elements, limits.maxElements + 8);
    EXPECT_GE(page.text().size(), before.size());
}

// The renderer asks for every list item's marker at every frame, wherever
// the item lies: a frame at the top of a list of 5 000 numbered items draws
// the numbers it shows, not five thousand.
TEST(HtmlLargestPagesTest, AFrameDrawsOnlyTheListMarkersItShows) {
    HtmlPage page(numberedList(), "", 1, {});
    page.layout(320, {320, 504});
    RunRecorder painter;
    page.draw(painter, Rect(0, 0, 320, 504));
    EXPECT_TRUE(painter.drew("1."));
    std::size_t markers = 0;
    for (const auto& run : painter.runs) markers += !run.empty() && run.back() == '.';
    EXPECT_LT(markers, 100u);
    EXPECT_FALSE(painter.drew("5000."));
}

// A tap only looks for the link under it: the renderer's own press would
// make the list's :hover and :active rules match and match every item's
// style again, each first-child, last-child and sibling rule walking the
// list's 5 000 items, a second of the main thread per tap. The tapped item
// keeps the colour it had (its :hover rule would make it red), and a link
// in the same list is still followed.
TEST(HtmlLargestPagesTest, ATapOnALongListLeavesItsStylesAsTheyWere) {
    struct ColourRecorder : IdlePainter {
        std::vector<std::pair<std::string, Color>> runs;
        void drawTextRun(const std::string& text, Point, const TextStyle&, Color color) override {
            runs.emplace_back(text, color);
        }
    };
    const auto frame = [](HtmlPage& page) {
        ColourRecorder painter;
        page.draw(painter, Rect(0, 0, 320, 504));
        return painter.runs;
    };
    std::vector<std::string> activated;
    HtmlPage::Callbacks callbacks;
    callbacks.linkActivated = [&](const std::string& url) { activated.push_back(url); };
    HtmlPage page(numberedList(), "http://pages.test/", 1, callbacks);
    ASSERT_FALSE(page.cut());
    page.layout(320, {320, 504});
    const auto before = frame(page);
    ASSERT_FALSE(before.empty());
    page.tap({56, 34});
    EXPECT_EQ(frame(page), before) << "the tapped item was styled again";
    EXPECT_TRUE(activated.empty());

    std::string linked = numberedList();
    linked.insert(linked.find("Track 0 "), "<a href=\"first.html\"><b>Play</b></a> ");
    HtmlPage linkedPage(linked, "http://pages.test/", 1, callbacks);
    linkedPage.layout(320, {320, 504});
    linkedPage.tap({56, 34});
    EXPECT_EQ(activated, std::vector<std::string>{"http://pages.test/first.html"});
}
