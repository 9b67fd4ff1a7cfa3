#pragma once

#include <cstddef>
#include <string>

#include "platform/ui/TextField.h"

// The length rule of every text users type (composers, comments, answers,
// letters, feedback): at most 139 characters by default. Lengths are counted
// in UTF-16 code units, as the platform counts them; the text controls give
// ranges in bytes of UTF-8, which are converted before any comparison.
class TextLimit {
public:
    static constexpr std::size_t kLimit = 140;

    // An insertion is refused when it starts at `limit` or later or when the
    // text plus the insertion reaches `limit`; a deletion always passes. The
    // replaced range is not subtracted, so a paste near the limit is refused whole.
    static bool allowsInsertion(const std::string& text, platform::TextRange range, const std::string& replacement,
                                std::size_t limit = kLimit);
    // The feed page's field: refused only when it starts at the limit or later.
    static bool allowsFieldChange(const std::string& text, platform::TextRange range, const std::string& replacement,
                                  std::size_t limit = kLimit);
};
