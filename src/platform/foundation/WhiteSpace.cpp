/*
 * Classifies code points as white space and trims UTF-8 text by decoding it character by
 * character. A multi-byte space such as U+3000 is therefore seen whole, and a malformed byte, read
 * as U+FFFD, counts as text.
 */
#include "platform/foundation/WhiteSpace.h"

#include "platform/foundation/Utf8.h"

namespace platform {

namespace {

bool isSpaceSeparator(char32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

}  // namespace

bool isWhiteSpace(char32_t codePoint, WhiteSpaceSet set) {
    if (codePoint == '\t' || isSpaceSeparator(codePoint)) return true;
    return set == WhiteSpaceSet::SpacesAndLineBreaks && isLineBreak(codePoint);
}

std::string trimmedWhiteSpace(std::string_view utf8, WhiteSpaceSet set) {
    std::size_t first = utf8.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const DecodedCharacter character = decodeUtf8At(utf8, at);
        if (!isWhiteSpace(character.codePoint, set)) {
            if (first == utf8.size()) first = at;
            // end moves past each non-space character, so inner spaces stay: "  a b  " gives "a
            // b".
            end = at + character.length;
        }
        at += character.length;
    }
    // No non-space character was seen: the text is empty or all space.
    if (first == utf8.size()) return {};
    return std::string(utf8.substr(first, end - first));
}

bool isBlank(std::string_view utf8) { return trimmedWhiteSpace(utf8).empty(); }

}  // namespace platform
