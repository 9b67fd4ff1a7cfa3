#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text lengths as the platform's text controls count them: UTF-16 code
// units, one for a character of the basic plane and two (a surrogate pair)
// beyond it. The text itself is UTF-8; a malformed byte counts as one
// U+FFFD, exactly as sanitizeUtf8 would replace it.
namespace platform {

std::size_t utf16Length(std::string_view utf8);

// The UTF-16 length of the text before byte `byteLocation` (clamped to the
// text): where a text control's byte range starts, in characters.
std::size_t utf16LengthBefore(std::string_view utf8, std::size_t byteLocation);

// The longest front of the text that holds at most `maxUnits` UTF-16 units;
// it always ends between two characters, never inside one or inside a pair.
std::string_view utf16Prefix(std::string_view utf8, std::size_t maxUnits);

// The text's UTF-16 code units in order.
std::u16string utf16Units(std::string_view utf8);

}  // namespace platform
