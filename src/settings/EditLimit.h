#pragma once

#include <cstddef>
#include <string>

// The length rule of the feedback fields, counted in UTF-16 code units as
// the platform's text counts them. An edit passes when it deletes (empty
// replacement), or when it starts below the limit and the present length
// plus the inserted length stays below it; the replaced range is not
// subtracted, so a selection replaced near the limit is refused whole.
class EditLimit {
public:
    static std::size_t utf16Length(const std::string& utf8);
    // byteLocation: where the edit starts, in bytes of the UTF-8 text.
    static bool accepts(const std::string& current, std::size_t byteLocation, const std::string& replacement,
                        std::size_t limit);
    // The sum of the text's UTF-16 code units; 0 for an empty text.
    static long utf16Sum(const std::string& utf8);
};
