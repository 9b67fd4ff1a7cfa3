/*
 * Walks the parsed litehtml tree depth-first with its own stack and works out each child's list
 * number the way litehtml does. Any list item whose number falls outside 1 to
 * kHtmlLargestRomanNumber and whose list-style-type starts with a roman style is switched to
 * decimal. romanStyled reads the item's style, numberAttribute parses a number as a C int, and
 * writeInDecimal forces the decimal style and parses the item's styles again.
 */
#include "platform/ui/HtmlListNumbers.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

bool romanStyled(const litehtml::element::ptr& element) {
    const char* type = element->get_style_property("list-style-type", true, "");
    if (!type) return false;
    while (*type == ' ') ++type;
    // Leading spaces are skipped, then only the first 11 characters are compared, ignoring case,
    // so any value starting with lower-roman or upper-roman counts.
    return strncasecmp(type, "lower-roman", 11) == 0 || strncasecmp(type, "upper-roman", 11) == 0;
}

// As litehtml reads a number attribute: a C int.
long long numberAttribute(const litehtml::element::ptr& element, const char* name, long long fallback) {
    const char* text = element->get_attr(name);
    // A missing attribute gives the fallback; a present one is read by strtol and narrowed to int.
    return text ? static_cast<int>(std::strtol(text, nullptr, 10)) : fallback;
}

void writeInDecimal(const litehtml::element::ptr& item) {
    // Important, so that the item's own style attribute, read again when
    // its styles are, cannot put the roman style back.
    item->add_style("list-style-type: decimal !important", "");
    item->parse_styles(true);
}

}  // namespace

void writeListNumbersOutsideTheirStyleInDecimal(const std::shared_ptr<litehtml::document>& document) {
    if (!document || !document->root()) return;
    std::vector<litehtml::element::ptr> pending{document->root()};
    while (!pending.empty()) {
        litehtml::element::ptr parent = std::move(pending.back());
        pending.pop_back();
        // The running number starts at the parent's start attribute, or 1. For example, in an ol
        // with start="3999", the first li gets 3999 and keeps roman, and the second gets 4000 and
        // turns decimal.
        long long number = numberAttribute(parent, "start", 1);
        for (int i = 0, n = int(parent->get_children_count()); i < n; ++i) {
            litehtml::element::ptr child = parent->get_child(i);
            if (!child) continue;
            // Every child is queued, list item or not, so lists nested at any depth are reached.
            pending.push_back(child);
            const char* tag = child->get_tagName();
            const bool listItem = tag && std::strcmp(tag, "li") == 0;
            // The number advances for each li before the display check below, so an li that is not
            // shown as a list item still moves the count on. A non-li list item with no list_index
            // gets 0, which is out of range.
            const long long childNumber = listItem ? number++ : numberAttribute(child, "list_index", 0);
            if (child->get_display() != litehtml::display_list_item) continue;
            if (childNumber >= 1 && childNumber <= kHtmlLargestRomanNumber) continue;
            if (romanStyled(child)) writeInDecimal(child);
        }
    }
}

}  // namespace platform
