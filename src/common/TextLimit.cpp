/*
 * Both checks count in UTF-16 units: the start of the range is converted from a UTF-8 byte offset
 * with utf16LengthBefore, before it is compared with the limit.
 */
#include "common/TextLimit.h"

#include "platform/foundation/Utf16.h"

bool TextLimit::allowsInsertion(const std::string& text, platform::TextRange range, const std::string& replacement,
                                std::size_t limit) {
    // An empty replacement is a deletion and always passes.
    if (replacement.empty()) return true;
    if (platform::utf16LengthBefore(text, range.location) >= limit) return false;
    // Example: with a limit of 140 and 130 units of text, a 10-unit insertion reaches 140 and is
    // refused, while 9 units give 139 and pass.
    return platform::utf16Length(text) + platform::utf16Length(replacement) < limit;
}

bool TextLimit::allowsFieldChange(const std::string& text, platform::TextRange range, const std::string& replacement,
                                  std::size_t limit) {
    if (replacement.empty()) return true;
    // The replacement's length is not counted, so only the starting point is checked.
    return platform::utf16LengthBefore(text, range.location) < limit;
}
