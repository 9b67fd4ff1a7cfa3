// A page's style sheet and style attributes from outside: the bytes become
// a <style> element and the style attribute of elements of every kind the
// container draws (text, lists, borders, backgrounds, tables), then the page
// is laid out and drawn.
//
// What it builds: the page around the sheet is fixed, so its elements and
// text are a constant; the sheet's rules and each attribute's declarations
// (the bytes are written into the page seven times: once as the sheet, six
// times as attributes) cost some hundreds of bytes a rule or declaration, a
// few bytes of the input at least; the heap stays under 4 KiB an input byte
// above the fonts' and the renderer's fixed cost. The time: each element
// matched against every rule, a fixed page of some twenty elements.
#include <chrono>
#include <cstdlib>

#include "fuzz/DrawPage.h"
#include "fuzz/FuzzSupport.h"
#include "platform/ui/HtmlPage.h"

namespace {
std::size_t showStyled(const std::string& css);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::dataRoot();
    if (!fuzzsupport::warmedUp("html style")) showStyled("p { color: red }");
    fuzzsupport::TimeBudget budget("html style", std::chrono::milliseconds(5000));
    fuzzsupport::HeapPeak heap;
    const std::size_t text = showStyled(std::string(fuzzsupport::bytesOf(data, size)));
    // The fixed page's text, and whatever a sheet that ends the style
    // element early ("</style>...") adds as text of its own, as a page's
    // text at most twice its bytes (fuzz_html_page).
    fuzzsupport::expectBuiltWithin("styled page text", size, text, 2, 256);
    fuzzsupport::expectBuiltWithin("html style heap", size, heap.bytes(), 4096, 8 * 1024 * 1024);
    return 0;
}

namespace {
std::size_t showStyled(const std::string& css) {
    // The attribute form may not end the attribute early.
    std::string attribute;
    for (char c : css) attribute += c == '"' ? '\'' : c;
    const std::string html = "<html><head><style>" + css + "</style></head><body style=\"" + attribute +
                             "\"><h1 class=\"a\">Title</h1><p id=\"b\" style=\"" + attribute +
                             "\">Text <b>bold</b> <a href=\"x\">link</a> 汉字</p><ol><li style=\"" + attribute +
                             "\">one<li>two</ol><ul><li>three</ul><table border=\"1\"><tr><td style=\"" + attribute +
                             "\">cell</td><td>other</td></tr></table><div style=\"" + attribute +
                             "\"><span>inline</span><img src=\"p.png\" style=\"" + attribute + "\"></div></body></html>";
    platform::HtmlPage page(html, "http://pages.test/", 1, {});
    fuzzsupport::layOutAndDraw(page);
    return page.text().size();
}
}  // namespace
