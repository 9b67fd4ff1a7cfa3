#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Parsing: levels of nesting above an element that cost as much as the
// element itself, and bytes of the page's style sheets that do (every rule
// is matched against every element).
inline constexpr double kHtmlDepthPerTagUnit = 40;
inline constexpr double kHtmlStyleBytesPerTagUnit = 4096;
// An element that its style attribute or a rule of the page's sheets may
// make a table or a part of one (or whose ::before or ::after it may): the
// renderer wraps it in boxes of its own, and it costs this many times as
// much. The page's other elements cost what they cost on any page.
inline constexpr double kHtmlStyledTableTagFactor = 4;
// Layout: the renderer lays a table's content out several times over to
// find its column widths, so each level of tables multiplies the work of
// what is inside it (measured: about threefold per level). The layout
// budget, per element the limits allow, lets a page of that many elements
// inside one table fit.
inline constexpr double kHtmlTableLayoutFactor = 3;
inline constexpr double kHtmlLayoutCostPerElement = 3;

// Text: the renderer measures and draws a word whole, so a word costs a box
// for each of these bytes it has begun, and one longer than the most is
// written in pieces the renderer may put on lines of their own.
inline constexpr std::size_t kHtmlWordBytesPerBox = 32;
inline constexpr std::size_t kHtmlMaxWordBytes = 2048;

// What one page may hold once it is parsed, set from what the renderer's
// boxes cost on this machine (litehtml's heap per node of a laid-out page:
// about 0.33 KB a word or space, 1.0-1.6 KB an element, 0.8 KB a table's
// part) and from the main thread's work a page costs at each frame and tap
// (the renderer walks every box to draw a frame, about 0.2 us each, and
// every element and the rules it uses to restyle after a tap).
struct HtmlLimits {
    std::size_t maxDepth = 256;  // elements nested in one another
    // Elements, words and spaces, the generated content's words and spaces
    // and a table's empty places (each is a box to lay out): at most about
    // 30 MB of the renderer's tree and 15 ms of a frame. A list of 5 000
    // numbered items or 600 paragraphs of nested quotes fits whole.
    std::size_t maxElements = 64000;
    // What the parser may spend on elements (words and spaces aside): each
    // element's style is matched against every rule, and rules that look
    // at ancestors walk up the tree, so an element costs one unit, more
    // the deeper it sits and the longer the page's style sheets are.
    // Parsing runs on the page's own thread: the budget keeps it to about
    // a second there, while a list of 5 000 items or a table of 1 000 rows
    // fits.
    double maxTagCost = 8000;
    // A tap restyles on the main thread: the renderer matches again every
    // rule of the page's sheets each element uses (about 0.3 us each here,
    // more for an element deep down), so the elements and the rules each
    // may use are counted, an element one more for its own. A list of
    // 5 000 items each using a dozen rules fits; 8 KB of "*:hover" rules,
    // which every element uses, leave room for a few hundred elements.
    double maxStyleMatches = 120000;
    // The renderer's work matching the page's selectors with the elements
    // (HtmlSelectorWork: tests of a compound against an element and steps
    // over a parent's children, in every pass), its own master sheet's
    // included. Its combinators backtrack: a few descendant or sibling
    // combinators over a deep or long page make billions of tries (250
    // nested divisions and "span div div div div": 3.3e10 units, 209 s of
    // the page's thread). Rules past the budget are left out, in the
    // sheets' order, and the page shows without them. At most about a
    // second of the page's thread (7 ns a unit); a list of 5 000 items with
    // sibling, :first-child and :last-child rules costs 78 M, the largest of
    // 506 documentation pages with their own sheets 12 M.
    double maxSelectorWork = 150e6;
};

struct BoundedHtml {
    std::string html;  // canonical markup within the limits
    bool cut = false;  // the page went past a limit and was cut there
    // The renderer's selector matching work over the written page, with
    // the rules kept (HtmlSelectorWork), its master sheet's included.
    double selectorWork = 0;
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
