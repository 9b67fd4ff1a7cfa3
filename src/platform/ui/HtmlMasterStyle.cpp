/*
 * Returns the text of the default style sheet. HtmlPage parses it once into the litehtml context
 * that every page shares, before each page's own sheets apply. It hides the head and other
 * non-content elements such as script, style and embedded media, so their content is never laid
 * out. It gives block elements, headings, lists and links their usual margins, sizes and colours.
 * It also maps table elements to their table display types, which the layout cost pass treats as
 * more expensive.
 */
#include "platform/ui/HtmlMasterStyle.h"

namespace platform {

const char* htmlMasterStyle() {
    // The returned pointer is a string literal, so it stays valid for the whole program and the
    // caller must not free it. The list rules work together: li is a list-item, ol starts decimal
    // and ul starts with discs. A ul nested in either kind of list switches to circles and loses
    // its top and bottom margins.
    return R"css(
html { display: block; position: relative; }
head, script, style, title, meta, link, base, noscript, template,
iframe, object, embed, video, audio, canvas, applet, form input[type=hidden] { display: none; }
body { display: block; margin: 8px; color: black; background-color: white; line-height: 1.2; }
p, div, section, article, header, footer, nav, aside, main, address, figure, figcaption,
blockquote, center, form, fieldset, hr, pre, ul, ol, dl, dd, dt, h1, h2, h3, h4, h5, h6 { display: block; }
p, dl, pre, blockquote, figure { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
dd { margin-left: 40px; }
center { text-align: center; }
h1 { font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; font-weight: bold; }
h2 { font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; font-weight: bold; }
h3 { font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; font-weight: bold; }
h4 { margin-top: 1.33em; margin-bottom: 1.33em; font-weight: bold; }
h5 { font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; font-weight: bold; }
h6 { font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var, dfn, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
small { font-size: 0.83em; }
big { font-size: 1.17em; }
sub { vertical-align: sub; font-size: 0.83em; }
sup { vertical-align: super; font-size: 0.83em; }
pre, code, kbd, samp, tt { font-family: monospace; }
pre { white-space: pre; }
br { display: block; }
hr { border: 1px inset #888; margin-top: 0.5em; margin-bottom: 0.5em; }
ul, ol { margin-top: 1em; margin-bottom: 1em; padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; margin-top: 0; margin-bottom: 0; }
li { display: list-item; }
img { display: inline-block; }
a:link { color: #0645ad; text-decoration: underline; cursor: pointer; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
input, textarea, select, button { display: inline-block; }
)css";
}

}  // namespace platform
