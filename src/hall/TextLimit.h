#pragma once

#include <cstddef>
#include <string>

#include "platform/ui/TextField.h"

// The 140-character rules of the composers and comment editors. Lengths are
// counted in UTF-16 code units, as the platform counts them; the text
// controls give ranges in bytes of UTF-8.
class TextLimit {
public:
    static constexpr std::size_t kLimit = 140;

    static std::size_t utf16Length(const std::string& utf8);
    // The range's location counted in UTF-16 units of the text before it.
    static std::size_t utf16Location(const std::string& text, platform::TextRange range);
    // Composer and song comments: an insertion is refused when it starts at
    // 140 or later or when the text plus the insertion reaches 140.
    static bool allowsInsertion(const std::string& text, platform::TextRange range, const std::string& replacement);
    // The feed page's field: refused only when it starts at 140 or later.
    static bool allowsFieldChange(const std::string& text, platform::TextRange range, const std::string& replacement);
};
