// A page from outside as the web view shows it: bounded and made canonical,
// parsed, laid out at the screen's width and drawn. The parsed tree must
// stay within the limits whatever the bytes are.
//
// The limits are the web view's, scaled down: the same cuts are made, at a
// size an input of a few kilobytes reaches, and each input costs a fraction
// of what a page at the full limits costs (parsing styles dominates).
#include <cstdlib>

#include "fuzz/DrawPage.h"
#include "fuzz/FuzzSupport.h"
#include "platform/ui/HtmlPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::dataRoot();
    const std::string html(fuzzsupport::bytesOf(data, size));
    platform::HtmlLimits limits;
    limits.maxDepth = 48;
    limits.maxElements = 1500;
    limits.maxTagCost = 300;
    platform::HtmlPage page(html, "http://pages.test/a/", 1, {}, limits);
    const auto shape = page.shape();
    // The document and its body add two levels, a text node one more, and
    // the renderer adds anonymous boxes of its own (tables).
    if (shape.depth > 2 * limits.maxDepth + 3 || shape.elements > 2 * limits.maxElements + 8) std::abort();
    fuzzsupport::layOutAndDraw(page);
    page.text();
    return 0;
}
