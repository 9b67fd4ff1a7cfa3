#pragma once

#include <string>
#include <string_view>

namespace platform {

// Whether bytes are well-formed UTF-8: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// The text with every byte that does not start a well-formed sequence
// replaced by U+FFFD; well-formed text comes back unchanged.
std::string sanitizeUtf8(std::string_view bytes);

}  // namespace platform
