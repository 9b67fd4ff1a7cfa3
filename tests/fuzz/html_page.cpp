// A page from outside as the web view shows it: bounded and made canonical,
// parsed, laid out at the screen's width and drawn. The parsed tree must
// stay within the limits whatever the bytes are, and the markup the parser
// is given must hold only bounded spans, on cells alone, and no word longer
// than the longest the renderer is given whole.
//
// The limits are the web view's, scaled down: the same cuts are made, at a
// size an input of a few kilobytes reaches, and each input costs a fraction
// of what a page at the full limits costs (parsing styles dominates).
//
// What it builds, over the page's bytes: the canonical markup (every
// element closed, "<" and "&" written as references: "&" becomes "&amp;",
// "<p" becomes "<p></p>"), under 8 times the page and a constant; one
// element, word or space at most a byte (the document and its body, and the
// renderer's anonymous table boxes, in the constant); the page's text at
// most twice its bytes (a reference never names more than twice its own
// bytes, a list's number or bullet takes the place of its "<li>"); the heap
// (tree, styles, layout boxes: some hundreds of bytes to two kilobytes an
// element, as every real page costs) under 4 KiB a byte above the fonts'
// and the renderer's fixed cost.
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/DrawPage.h"
#include "fuzz/FuzzSupport.h"
#include "platform/ui/HtmlBounds.h"
#include "platform/ui/HtmlPage.h"
#include "platform/ui/HtmlTableGrid.h"
#include "platform/ui/Image.h"

namespace {

// A character reference the bounding does not break a word inside, and the
// longest character after it.
constexpr std::size_t kWordSlack = 40 + 8;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The attributes of a canonical start tag (`<name key="value" ...`, the
// closing '>' left off): spans only on cells, digits within the largest.
void checkTag(std::string_view tag) {
    const std::size_t nameEnd = std::min(tag.find(' '), tag.size());
    const std::string_view name = tag.substr(1, nameEnd - 1);
    const bool cell = name == "td" || name == "th";
    for (std::size_t at = nameEnd; at < tag.size();) {
        const std::size_t equals = tag.find("=\"", at);
        if (equals == std::string_view::npos) break;
        const std::string_view key = tag.substr(at + 1, equals - at - 1);
        const std::size_t valueEnd = tag.find('"', equals + 2);
        if (valueEnd == std::string_view::npos) std::abort();
        const std::string_view value = tag.substr(equals + 2, valueEnd - equals - 2);
        if (key == "colspan" || key == "rowspan") {
            if (!cell || value.empty() || value.size() > 5) std::abort();
            std::size_t span = 0;
            for (char c : value) {
                if (c < '0' || c > '9') std::abort();
                span = span * 10 + std::size_t(c - '0');
            }
            const std::size_t largest = key == "colspan" ? platform::kHtmlMaxColumnSpan : platform::kHtmlMaxRowSpan;
            if (span < 1 || span > largest) std::abort();
        }
        at = valueEnd + 1;
    }
}

void checkMarkup(const std::string& markup) {
    std::size_t word = 0;
    for (std::size_t at = 0; at < markup.size();) {
        const char c = markup[at];
        if (c == '<') {
            word = 0;
            std::size_t end = at + 1;
            for (bool quoted = false; end < markup.size() && (quoted || markup[end] != '>'); ++end)
                if (markup[end] == '"') quoted = !quoted;
            const std::string_view tag(markup.data() + at, end - at);
            if (tag.size() > 1 && tag[1] != '/' && tag[1] != '!') checkTag(tag);
            at = end + 1;
            // Style sheets and titles are not drawn as text.
            const std::string_view name = tag.substr(1, std::min(tag.find(' '), tag.size()) - 1);
            for (const std::string raw : {"style", "title"}) {
                // Only the element itself: "<styled>" is an element of its own.
                if (name != raw) continue;
                // Up to the end tag, which the text may begin without ending.
                std::size_t close = markup.find("</" + raw, at);
                while (close != std::string::npos && close + raw.size() + 2 < markup.size() &&
                       !isSpace(markup[close + raw.size() + 2]) && markup[close + raw.size() + 2] != '/' &&
                       markup[close + raw.size() + 2] != '>')
                    close = markup.find("</" + raw, close + 1);
                at = close == std::string::npos ? markup.size() : close;
            }
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (isSpace(c) || byte == 0xE4 || byte == 0xE5 || byte == 0xE6 || byte == 0xE7 || byte == 0xE8 || byte == 0xE9) {
            word = 0;  // a space, or possibly an ideograph, a box of its own
        } else {
            ++word;
        }
        if (word > platform::kHtmlMaxWordBytes + kWordSlack) std::abort();
        // "<" and (in preformatted text) "&" are written as references.
        const std::string_view rest(markup.data() + at, markup.size() - at);
        at += rest.rfind("&lt;", 0) == 0 ? 4 : rest.rfind("&amp;", 0) == 0 ? 5 : 1;
    }
}

struct Built {
    std::size_t markup = 0;
    std::size_t elements = 0;
    std::size_t text = 0;
};

Built showPage(const std::string& html) {
    platform::HtmlLimits limits;
    limits.maxDepth = 48;
    limits.maxElements = 1500;
    limits.maxTagCost = 300;
    Built built;
    const auto bounded = platform::boundHtml(html, limits);
    built.markup = bounded.html.size();
    checkMarkup(bounded.html);
    // Every picture the page asks for arrives, as one pixel: a background
    // repeated over its box is drawn as the screen would draw it.
    std::vector<std::string> wanted;
    platform::HtmlPage::Callbacks callbacks;
    callbacks.imageWanted = [&wanted](const std::string& url) {
        if (wanted.size() < 16) wanted.push_back(url);
    };
    platform::HtmlPage page(html, "http://pages.test/a/", 1, callbacks, limits);
    const auto shape = page.shape();
    // The document and its body add two levels, a text node one more, and
    // the renderer adds anonymous boxes of its own (tables).
    if (shape.depth > 2 * limits.maxDepth + 3 || shape.elements > 2 * limits.maxElements + 8) std::abort();
    built.elements = shape.elements;
    fuzzsupport::layOutAndDraw(page);
    for (const auto& url : wanted) page.setImage(url, platform::Image::solid({1, 1}, platform::Color{1, 0, 0, 1}));
    page.layout(320, {320, 504});
    // A tap applies the page's :hover and :active styles again, with no
    // layout before the next frame.
    page.tap({40, 20});
    fuzzsupport::drawPage(page);
    built.text = page.text().size();
    return built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::dataRoot();
    if (!fuzzsupport::warmedUp("html page")) showPage("<p>Text <b>bold</b> 汉字</p>");
    fuzzsupport::TimeBudget budget("html page", std::chrono::milliseconds(5000));
    fuzzsupport::HeapPeak heap;
    const Built built = showPage(std::string(fuzzsupport::bytesOf(data, size)));
    fuzzsupport::expectBuiltWithin("html canonical markup", size, built.markup, 8, 1024);
    fuzzsupport::expectBuiltWithin("html elements", size, built.elements, 1, 16);
    fuzzsupport::expectBuiltWithin("html text", size, built.text, 2, 64);
    fuzzsupport::expectBuiltWithin("html heap", size, heap.bytes(), 4096, 8 * 1024 * 1024);
    return 0;
}
