/*
 * Counts lengths by walking UTF-8 lead bytes and adding the UTF-16 units each character takes.
 */
#include "hall/TextLimit.h"

std::size_t TextLimit::utf16Length(const std::string& utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        // Width from the lead byte: 110xxxxx is two bytes, 1110xxxx three, 11110xxx four; any
        // other byte counts as one.
        std::size_t width = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        units += width == 4 ? 2 : 1;  // characters beyond the basic plane take a surrogate pair
        i += width;
    }
    return units;
}

std::size_t TextLimit::utf16Location(const std::string& text, platform::TextRange range) {
    // A location past the end is clamped to the whole text.
    return utf16Length(text.substr(0, std::min(range.location, text.size())));
}

bool TextLimit::allowsInsertion(const std::string& text, platform::TextRange range, const std::string& replacement) {
    if (replacement.empty()) return true;
    if (utf16Location(text, range) >= kLimit) return false;
    // The sum must stay below 140. For example, 129 units plus 10 more is 139 and is accepted,
    // while 130 plus 10 is refused.
    return utf16Length(text) + utf16Length(replacement) < kLimit;
}

bool TextLimit::allowsFieldChange(const std::string& text, platform::TextRange range, const std::string& replacement) {
    if (replacement.empty()) return true;
    return utf16Location(text, range) < kLimit;
}
