#pragma once

#include <string>
#include <string_view>

// White space as Unicode defines it, not only ASCII: the no-break space
// (U+00A0), the ideographic (full-width) space U+3000 and the other space
// separators count, so a text typed with a Chinese keyboard's spaces is as
// blank as one of ASCII spaces.
namespace platform {

enum class WhiteSpaceSet {
    Spaces,               // tab and the space separators
    SpacesAndLineBreaks,  // the above plus line and paragraph breaks
};

bool isWhiteSpace(char32_t codePoint, WhiteSpaceSet set = WhiteSpaceSet::SpacesAndLineBreaks);

// The text without the set's white space at either end.
std::string trimmedWhiteSpace(std::string_view utf8, WhiteSpaceSet set = WhiteSpaceSet::SpacesAndLineBreaks);

// Whether the text is empty or nothing but white space (line breaks included).
bool isBlank(std::string_view utf8);

}  // namespace platform
