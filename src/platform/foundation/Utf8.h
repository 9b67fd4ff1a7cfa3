#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// One character read from UTF-8: its code point and how many bytes it took.
// A byte that does not start a well-formed sequence reads as U+FFFD taking
// that one byte, so every reader of text agrees on malformed input.
struct DecodedCharacter {
    char32_t codePoint;
    std::size_t length;
};

// The character starting at byte `at` (which must be inside the text).
DecodedCharacter decodeUtf8At(std::string_view bytes, std::size_t at);

// Whether bytes are well-formed UTF-8: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// The text with every byte that does not start a well-formed sequence
// replaced by U+FFFD; well-formed text comes back unchanged.
std::string sanitizeUtf8(std::string_view bytes);

}  // namespace platform
