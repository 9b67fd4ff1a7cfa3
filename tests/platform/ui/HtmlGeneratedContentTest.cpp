#include "platform/ui/HtmlGeneratedContent.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/HtmlBounds.h"
#include "platform/ui/HtmlPage.h"

using namespace platform;

namespace {

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// A title of so many one-letter words.
std::string title(std::size_t words) { return repeated("w ", words - 1) + "w"; }

// Lays the page out and taps it (a tap that let the renderer's press make
// :hover and :active rules match would apply the styles again): what each
// builds stays within the page's element bound.
void expectBoundedOnEveryPath(HtmlPage& page, const HtmlLimits& limits) {
    EXPECT_LE(page.shape().elements, limits.maxElements + 8) << "when parsed";
    page.layout(320, {320, 480});
    EXPECT_LE(page.shape().elements, limits.maxElements + 8) << "when laid out";
    page.tap({5, 5});
    page.layout(320, {320, 480});
    EXPECT_LE(page.shape().elements, limits.maxElements + 8) << "after a tap";
}

}  // namespace

// A style that makes the renderer repeat an attribute's words after every
// element: the markup is small, the boxes built many times more. Each
// shape costs what it builds and is cut at the element bound, on the first
// layout and after a tap applies the styles again.
TEST(HtmlGeneratedContentTest, AStylesGeneratedTextCostsItsBoxesAndIsCutAtTheElementBound) {
    const HtmlLimits limits;
    const std::string titled = "<div title=\"" + title(900) + "\">x</div>";
    const std::string copies = "attr(title) attr(title) attr(title) attr(title)";
    const struct {
        const char* name;
        std::string page;
    } cases[] = {
        {"an attribute's words four times after each", "<style>div::after { content: " + copies + " }</style>" +
                                                           repeated(titled, 60)},
        {"a long string before each", "<style>div:before { content: \"" + title(2000) + "\" }</style>" +
                                          repeated("<div>x</div>", 60)},
        {"inside a media block", "<style>@media screen { div::after { content: " + copies + " } }</style>" +
                                     repeated(titled, 60)},
        {"only when hovered", "<style>div::after { content: \"\" } body:hover div::after { content: " + copies +
                                  " }</style>" + repeated(titled, 60)},
        // A rule on the hovered element itself matches the tapped chain:
        // nested, the chain is every element.
        {"on each element of a hovered chain", "<style>div:hover::after { content: " + copies + " }</style>" +
                                                  repeated("<div title=\"" + title(900) + "\">x", 60)},
        {"on each element of a pressed chain", "<style>div:ACTIVE:after { content: " + copies + " }</style>" +
                                                   repeated("<div title=\"" + title(900) + "\">x", 60)},
        {"taken from an ancestor's style",
         "<style>div::after { content: inherit } div { content: inherit }</style><section style=\"content: " +
             copies + "\">" + repeated(titled, 60) + "</section>"},
        {"a sheet after the elements", repeated(titled, 60) + "<style>.t::after { content: " + copies + " }</style>"},
        // The parser reads character references in a class or an id.
        {"a class written as a character reference",
         "<style>.t::after { content: " + copies + " }</style>" +
             repeated("<div class=\"&#116;\" title=\"" + title(900) + "\">x</div>", 60)},
        {"an id written as a character reference",
         "<style>#t::after { content: " + copies + " }</style>" +
             repeated("<div id=\"&#x74;\" title=\"" + title(900) + "\">x</div>", 60)},
        // A single quote is no string to the renderer: what stands between
        // two of them is read.
        {"attributes between single quotes", "<style>div::after { content: '\"\" " + copies + " ' }</style>" +
                                                 repeated(titled, 60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's divisions need the class its rule names.
        std::string html = c.page;
        if (std::string(c.name) == "a sheet after the elements")
            for (std::size_t at = html.find("<div "); at != std::string::npos; at = html.find("<div ", at + 1))
                html.replace(at, 5, "<div class=\"t\" ");
        HtmlPage page(html, "", 1, {}, limits);
        EXPECT_TRUE(page.cut());
        // What came first shows, its generated text with it.
        if (std::string(c.name) == "an attribute's words four times after each") {
            EXPECT_GE(page.shape().generated, 4 * 1799u);
        }
        expectBoundedOnEveryPath(page, limits);
    }
}

// A page of the generated content pages use: list markers, quotes, icons
// from a font, links and abbreviations spelled out with attr(). It shows
// whole, the generated text with it, and what is counted for each element
// is what the renderer builds for it, or a little more.
TEST(HtmlGeneratedContentTest, ARealPagesGeneratedContentShowsWhole) {
    const std::string style =
        "<style>"
        "ul.steps li::before { content: \"\\2713  \"; color: green }\n"
        "blockquote::before { content: \"\\201C\" } blockquote::after { content: \"\\201D\" }\n"
        "q::before { content: open-quote } q::after { content: close-quote }\n"
        ".icon-star::before { content: \"\\e001\"; font-family: icons }\n"
        "a[href^=\"http\"]::after { content: \" (\" attr(href) \")\" }\n"
        "abbr[title]:after { content: \" (\" attr(title) \")\" }\n"
        "@media print { a::after { content: \" <\" attr(href) \">\" } }\n"
        ".clearfix::after { content: \"\"; display: block; clear: both }\n"
        "h2 .count::before { content: counter(section) \". \" }\n"
        "</style>";
    std::string body = "<h2><span class=\"count\"></span>Steps</h2><ul class=\"steps\">";
    for (int i = 0; i < 900; ++i) body += "<li>Step " + std::to_string(i) + "</li>";
    body += "</ul><blockquote>Music is the space between the notes.</blockquote>"
            "<p>She said <q>play it again</q> and <span class=\"icon-star\"></span> starred it, see "
            "<a href=\"http://songs.test/a\">the song</a> in <abbr title=\"Advanced Audio Coding\">AAC</abbr>.</p>"
            "<div class=\"clearfix\"></div>";
    const HtmlLimits limits;
    HtmlPage page(style + body, "", 1, {}, limits);
    EXPECT_FALSE(page.cut());
    page.layout(320, {320, 480});
    const std::string text = page.text();
    EXPECT_NE(text.find("Step 899"), std::string::npos);
    EXPECT_NE(text.find("\xE2\x9C\x93 Step 0"), std::string::npos);
    EXPECT_NE(text.find("(http://songs.test/a)"), std::string::npos);
    EXPECT_NE(text.find("(Advanced Audio Coding)"), std::string::npos);
    EXPECT_NE(text.find("\xE2\x80\x9C" "Music"), std::string::npos);

    // Counted against built, element by element.
    HtmlGeneratedContent sheets;
    sheets.addSheet(style.substr(7, style.size() - 15));
    const struct {
        const char* name;
        std::string tag;
        HtmlGeneratedContent::Attributes attributes;
        std::string markup;
    } elements[] = {
        {"a marker", "li", {}, "<ul class=\"steps\"><li></li></ul>"},
        {"a link", "a", {{"href", "http://songs.test/a b"}}, "<a href=\"http://songs.test/a b\"></a>"},
        {"an abbreviation", "abbr", {{"title", "Advanced Audio Coding"}}, "<abbr title=\"Advanced Audio Coding\"></abbr>"},
        {"an icon", "span", {{"class", "x icon-star"}}, "<span class=\"x icon-star\"></span>"},
        {"a quote", "q", {}, "<q></q>"},
    };
    for (const auto& e : elements) {
        SCOPED_TRACE(e.name);
        HtmlPage one(style + e.markup, "", 1, {}, limits);
        const std::size_t built = one.shape().generated;
        const std::size_t counted = sheets.boxesFor(e.tag, e.attributes, {}).always;
        EXPECT_GE(counted, built);
        EXPECT_LE(counted, built + 3);
    }
}

// A word costs what a page's word costs; a space or tab a box of its own,
// and an ampersand may end a word (a character reference for a space).
TEST(HtmlGeneratedContentTest, TextBoxesAreCountedAsThePagesWordsAre) {
    const struct {
        std::string text;
        std::size_t boxes;
    } cases[] = {
        {"", 0},
        {"w", 1},
        {"w w", 3},
        {"w\tw  w", 6},
        {std::string(kHtmlWordBytesPerBox + 1, 'a'), 2},
        {"a&#32;b", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(HtmlGeneratedContent::textBoxes(c.text), c.boxes) << c.text;
}

// A :hover or :active rule on the element itself matches only along the
// chain a tap restyles: its content is counted for that one chain, the
// longest the page has, not for every element it names. A page whose
// notes would pass the bound if every term had one shows whole; the same
// notes on a rule without the pointer's state are cut.
TEST(HtmlGeneratedContentTest, AHoverRulesContentIsCountedForTheTappedChainOnly) {
    HtmlLimits limits;
    limits.maxElements = 2000;
    std::string terms;
    for (int i = 0; i < 100; ++i)
        terms += "<p><span class=\"tip\" data-tip=\"" + title(40) + "\">Term " + std::to_string(i) + "</span></p>";
    const struct {
        const char* rule;
        bool cut;
    } cases[] = {
        {".tip:hover::after { content: attr(data-tip) }", false},
        {"p :active:before { content: attr(data-tip) }", false},
        {".tip::after { content: attr(data-tip) }", true},
        {".tip:not(:hover)::after { content: attr(data-tip) }", true},
        {"p:hover .tip::after { content: attr(data-tip) }", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const std::string html = std::string("<style>") + c.rule + "</style>" + terms;
        EXPECT_EQ(boundHtml(html, limits).cut, c.cut);
        HtmlPage page(html, "", 1, {}, limits);
        expectBoundedOnEveryPath(page, limits);
    }
    // Nested, the chain holds every term's note.
    std::string nested = "<style>.tip:hover::after { content: attr(data-tip) }</style>";
    for (int i = 0; i < 100; ++i) nested += "<span class=\"tip\" data-tip=\"" + title(40) + "\">Term " + std::to_string(i);
    EXPECT_TRUE(boundHtml(nested, limits).cut);
}
