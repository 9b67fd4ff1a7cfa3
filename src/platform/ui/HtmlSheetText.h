#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A page's style sheet text read as the renderer reads it, for the counts
// that bound what its rules make the renderer do.

inline constexpr std::string_view kCssSpaces = " \n\r\t\f";

std::string cssLower(std::string_view text);
std::string_view cssTrimmed(std::string_view text);
// Where the bracket opened at open closes, counting nested ones as the
// renderer does; npos when it never does.
std::size_t cssClosingBracket(std::string_view text, std::size_t open);

// One rule of a sheet: its selectors run from begin to open (its "{"), its
// declarations from open to close (its first "}" after begin, npos when
// none), to end (of the sheet or its block) when the "}" comes first or
// never. An at-rule runs to its first ";" or over
// its block, whose rules are read as a sheet of their own (as a media
// block's are). Positions are the sheet's; rules come in no set order.
struct CssRuleText {
    std::size_t begin = 0, open = 0, close = 0, end = 0;
    std::string_view selectors(std::string_view sheet) const { return sheet.substr(begin, open - begin); }
    std::string_view declarations(std::string_view sheet) const {
        return sheet.substr(open + 1, close != std::string_view::npos && close > open ? close - open - 1 : end - open - 1);
    }
};
std::vector<CssRuleText> cssRules(std::string_view sheet);

// One compound of a selector ("li.item:hover"): what an element needs to
// match it, read two ways. Lower case, for a count that may only be larger
// (never fewer elements than the renderer matches); and as written, for a
// match that is sure. What stands in brackets and the pseudo-classes test
// more and are only listed.
struct CssCompound {
    std::string name;  // lower case; empty for any
    std::vector<std::string> ids, classes;
    std::string writtenName;
    std::vector<std::string> writtenIds, writtenClasses;
    // Its pseudo-classes and pseudo-elements outside brackets, lower case
    // (":hover", "::before"); ":not(:hover)" lists ":not".
    std::vector<std::string> pseudo;
    bool escaped = false;    // an escape anywhere: the renderer may read any name in it
    bool bracketed = false;  // an attribute test or a function's brackets
};
CssCompound readCssCompound(std::string_view compound);

}  // namespace platform
