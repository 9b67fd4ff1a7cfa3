/*
 * Measures and converts UTF-8 text in UTF-16 code units by walking it with decodeUtf8At, so every
 * function here counts a malformed byte as one U+FFFD unit.
 */
#include "platform/foundation/Utf16.h"

#include <algorithm>

#include "platform/foundation/Utf8.h"

namespace platform {

namespace {

std::size_t unitsOf(char32_t codePoint) { return codePoint > 0xFFFF ? 2 : 1; }

}  // namespace

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const DecodedCharacter character = decodeUtf8At(utf8, at);
        units += unitsOf(character.codePoint);
        at += character.length;
    }
    return units;
}

std::size_t utf16LengthBefore(std::string_view utf8, std::size_t byteLocation) {
    // Cutting inside a character leaves its bytes malformed: in "é" (two bytes), a location of 1
    // gives 1.
    return utf16Length(utf8.substr(0, std::min(byteLocation, utf8.size())));
}

std::string_view utf16Prefix(std::string_view utf8, std::size_t maxUnits) {
    std::size_t units = 0;
    std::size_t at = 0;
    while (at < utf8.size()) {
        const DecodedCharacter character = decodeUtf8At(utf8, at);
        // Stops before a character that would not fit: "a" followed by U+1F600, with maxUnits 2,
        // returns "a", since that character needs two more units.
        if (units + unitsOf(character.codePoint) > maxUnits) break;
        units += unitsOf(character.codePoint);
        at += character.length;
    }
    return utf8.substr(0, at);
}

std::u16string utf16Units(std::string_view utf8) {
    std::u16string units;
    for (std::size_t at = 0; at < utf8.size();) {
        const DecodedCharacter character = decodeUtf8At(utf8, at);
        if (character.codePoint > 0xFFFF) {
            // U+1F600 gives offset 0xF600, so the units are 0xD83D, then 0xDE00.
            const char32_t offset = character.codePoint - 0x10000;
            units += static_cast<char16_t>(0xD800 + (offset >> 10));
            units += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        } else {
            units += static_cast<char16_t>(character.codePoint);
        }
        at += character.length;
    }
    return units;
}

}  // namespace platform
