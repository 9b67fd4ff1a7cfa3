/*
 * Checks, case by case, that platform::isBlank treats ASCII white space and the Unicode spaces
 * named below as blank, while malformed or cut-off UTF-8 is not blank. It also checks that
 * trimmedWhiteSpace removes whole characters from both ends, and only those in the chosen
 * WhiteSpaceSet. Each table row runs under SCOPED_TRACE, so a failing expectation names its case.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/WhiteSpace.h"

namespace {

const std::string kIdeographicSpace = "\xE3\x80\x80";  // U+3000, the full-width space
const std::string kNoBreakSpace = "\xC2\xA0";          // U+00A0
const std::string kLineSeparator = "\xE2\x80\xA8";     // U+2028
// A three-byte character that is not white space, used as the word placed between spaces.
const std::string kSong = "\xE6\xAD\x8C";

TEST(WhiteSpaceTest, BlankKnowsUnicodeSpaces) {
    struct Case {
        const char* name;
        std::string text;
        bool blank;
    };
    // An empty string counts as blank. A lone continuation byte, or the first two of the
    // full-width space's three bytes, must make the text non-blank rather than be skipped.
    const Case cases[] = {
        {"empty", "", true},
        {"ascii spaces and breaks", " \t\r\n\v\f", true},
        {"full-width spaces", kIdeographicSpace + kIdeographicSpace, true},
        {"no-break space", kNoBreakSpace, true},
        {"mixed unicode blanks", " " + kIdeographicSpace + "\n" + kNoBreakSpace + kLineSeparator, true},
        {"a word between full-width spaces", kIdeographicSpace + kSong + kIdeographicSpace, false},
        {"ascii word", "  x ", false},
        {"malformed byte is not blank", " \x80 ", false},
        {"cut-off full-width space is not blank", "\xE3\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::isBlank(c.text), c.blank);
    }
}

TEST(WhiteSpaceTest, TrimmingTakesWholeCharactersFromBothEnds) {
    struct Case {
        const char* name;
        std::string text;
        platform::WhiteSpaceSet set;
        std::string trimmed;
    };
    using Set = platform::WhiteSpaceSet;
    // Set::Spaces leaves line breaks in place while SpacesAndLineBreaks removes them. A full-width
    // space goes as all three of its bytes, leaving the middle character whole, and text made only
    // of blanks trims to empty.
    const Case cases[] = {
        {"ascii", "  a b  ", Set::SpacesAndLineBreaks, "a b"},
        {"full-width around chinese", kIdeographicSpace + kSong + kIdeographicSpace, Set::Spaces, kSong},
        {"inner spaces stay", kSong + kIdeographicSpace + kSong, Set::Spaces, kSong + kIdeographicSpace + kSong},
        {"spaces keep line breaks", "\n a \n", Set::Spaces, "\n a \n"},
        {"line breaks go with their set", "\n a \n", Set::SpacesAndLineBreaks, "a"},
        {"only blanks", kNoBreakSpace + "\t", Set::Spaces, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::trimmedWhiteSpace(c.text, c.set), c.trimmed);
    }
}

}  // namespace
