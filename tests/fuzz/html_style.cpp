// A page's style sheet and style attributes from outside: the bytes become
// a <style> element and the style attribute of elements of every kind the
// container draws (text, lists, borders, backgrounds, tables), then the page
// is laid out and drawn.
#include <cstdlib>

#include "fuzz/DrawPage.h"
#include "fuzz/FuzzSupport.h"
#include "platform/ui/HtmlPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::dataRoot();
    std::string css(fuzzsupport::bytesOf(data, size));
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
    return 0;
}
