/*
 * Reads style sheet text for the counts: lowering case byte by byte, trimming spaces, finding
 * where a brace block closes, splitting a sheet into the positions of its rules, and splitting one
 * compound selector into its name, ids, classes and pseudo-classes. cssRules keeps a stack of
 * blocks still to read, so an at-rule's block is read after the block that holds it.
 * readCssCompound works on one compound taken from a rule's selectors.
 */
#include "platform/ui/HtmlSheetText.h"

#include <cctype>
#include <utility>

namespace platform {

std::string cssLower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative
    // values.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view cssTrimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kCssSpaces);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kCssSpaces) - first + 1);
}

std::size_t cssClosingBracket(std::string_view text, std::size_t open) {
    int depth = 0;
    // Only braces count; for example "{a{b}c}" from 0 gives depth 1, 2, 1 and then 0 at index 6.
    for (std::size_t at = open; at < text.size(); ++at) {
        if (text[at] == '{') ++depth;
        if (text[at] == '}' && --depth == 0) return at;
    }
    return std::string_view::npos;
}

std::vector<CssRuleText> cssRules(std::string_view sheet) {
    std::vector<CssRuleText> rules;
    // Blocks still to read, by where they begin and end in the sheet.
    std::vector<std::pair<std::size_t, std::size_t>> blocks{{0, sheet.size()}};
    while (!blocks.empty()) {
        const auto [from, to] = blocks.back();
        blocks.pop_back();
        // Cutting the view at the block's end keeps every search inside the block, while positions
        // stay the sheet's as CssRuleText needs.
        const std::string_view text = sheet.substr(0, to);
        std::size_t at = text.find_first_not_of(kCssSpaces, from);
        while (at != std::string_view::npos && at < text.size()) {
            if (text[at] == '@') {
                const std::size_t end = text.find_first_of("{;", at);
                if (end == std::string_view::npos) break;
                if (text[end] == ';') {
                    at = text.find_first_not_of(kCssSpaces, end + 1);
                    continue;
                }
                const std::size_t close = cssClosingBracket(text, end);
                // The block is stacked, not read now, so its rules come after this block's; an
                // unclosed block runs to this block's end and stops this block's reading.
                blocks.emplace_back(end + 1, close == std::string_view::npos ? text.size() : close);
                if (close == std::string_view::npos) break;
                at = text.find_first_not_of(kCssSpaces, close + 1);
                continue;
            }
            const std::size_t open = text.find('{', at);
            // Both searches start at the selectors, so close is the first '}' after them, even one
            // before the '{'. Selectors with no '{' after them make no rule, and the rest of the
            // block is dropped.
            const std::size_t close = text.find('}', at);
            if (open == std::string_view::npos) break;
            if (close == std::string_view::npos) {
                // Unended: its declarations run to the end.
                rules.push_back({at, open, close, text.size()});
                break;
            }
            // A "}" before the "{" leaves the renderer the rest as declarations.
            rules.push_back({at, open, close, close > open ? close + 1 : text.size()});
            at = text.find_first_not_of(kCssSpaces, close + 1);
        }
    }
    return rules;
}

CssCompound readCssCompound(std::string_view text) {
    CssCompound compound;
    compound.escaped = text.find('\\') != std::string_view::npos;
    const auto identifierEnd = [&](std::size_t from) {
        std::size_t end = from;
        while (end < text.size() && std::string_view(".#[:*(").find(text[end]) == std::string_view::npos) ++end;
        return end;
    };
    std::size_t at = 0;
    // A compound not starting with '.', '#', '[' or ':' starts with a type name or '*'; '*' leaves
    // name empty, which means any element.
    if (at < text.size() && std::string_view(".#[:").find(text[at]) == std::string_view::npos) {
        const std::size_t end = text[at] == '*' ? at + 1 : identifierEnd(at);
        const std::string_view name = text.substr(at, end - at);
        if (name != "*") {
            compound.name = cssLower(name);
            compound.writtenName = std::string(name);
        }
        at = end;
    }
    while (at < text.size()) {
        const char c = text[at];
        // Each id or class is kept twice: ".Big" gives "big" for the bound and "Big" for the sure
        // match.
        if (c == '.' || c == '#') {
            const std::size_t end = identifierEnd(at + 1);
            const std::string_view word = text.substr(at + 1, end - at - 1);
            (c == '.' ? compound.classes : compound.ids).push_back(cssLower(word));
            (c == '.' ? compound.writtenClasses : compound.writtenIds).emplace_back(word);
            at = end;
        } else if (c == '[' || c == '(') {
            compound.bracketed = true;
            // Square and round brackets are counted together; an unclosed one runs to the end, and
            // the ++at after it then passes the end, which ends the loop.
            int open = 0;
            for (; at < text.size(); ++at) {
                if (text[at] == '[' || text[at] == '(') ++open;
                if ((text[at] == ']' || text[at] == ')') && --open == 0) break;
            }
            ++at;
        } else {
            const std::size_t from = at;
            // The text runs to the next '.', '#', '[', ':' or '(', so ":not(:hover)" records
            // ":not" and its argument goes to the bracket branch; a '*' here is read past and
            // recorded nowhere.
            ++at;  // ":", "*" and the letters of a pseudo-class
            while (at < text.size() && std::string_view(".#[:(").find(text[at]) == std::string_view::npos) ++at;
            if (c == ':') compound.pseudo.push_back(cssLower(text.substr(from, at - from)));
        }
    }
    return compound;
}

}  // namespace platform
