#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// What one page may hold once it is parsed.
struct HtmlLimits {
    std::size_t maxDepth = 256;       // elements nested in one another
    std::size_t maxElements = 12000;  // elements, words and spaces (each is a box to lay out)
};

struct BoundedHtml {
    std::string html;  // canonical markup within the limits
    bool cut = false;  // the page went past a limit and was cut there
};

// Rewrites a page, before the HTML parser sees it, into canonical markup
// that stays within the limits: every element explicitly closed, table parts
// only inside tables, no element that the parser would move, clone or close
// on its own, scripts, comments, SVG and MathML left out. Because the parser
// then builds exactly the tree written here, the limits hold for the parsed
// document too, and the renderer (which walks the tree recursively) never
// goes deeper than maxDepth plus the document's own two levels. A page that
// goes past a limit is cut at that point: what came before shows. Runs in
// time linear in the page's length times the depth limit, with no recursion.
BoundedHtml boundHtml(std::string_view html, HtmlLimits limits = {});

}  // namespace platform
