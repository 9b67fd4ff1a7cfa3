/*
 * Checks PinYin. getFirstLetter skips leading blanks, including no-break and ideographic spaces,
 * and reads only the first character after them. An ASCII letter is returned upper-cased, an
 * ideograph between kFirstCodePoint and kLastCodePoint gives its table letter upper-cased, and
 * anything else gives '#', including empty text and bad UTF-8. letterFor gives the table's
 * lower-case letter for one code point, and table exposes the whole list.
 */
#include "common/PinYin.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

namespace {

struct LetterCase {
    const char* name;
    std::string text;
    std::string letter;
};

// Cases print by name (their texts are raw bytes, some of them malformed on purpose).
void PrintTo(const LetterCase& c, std::ostream* out) { *out << c.name; }

class FirstLetterTest : public ::testing::TestWithParam<LetterCase> {};

TEST_P(FirstLetterTest, GivesTheIndexLetter) {
    EXPECT_EQ(PinYin::getFirstLetter(GetParam().text), GetParam().letter);
}

// The last argument names each generated test after its case, so case names must be valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Texts, FirstLetterTest,
    ::testing::Values(
        LetterCase{"BlanksThenLowerCase", "  b", "B"},
        LetterCase{"UpperCase", "Queen", "Q"},
        LetterCase{"LowerCaseFirstOfMany", "abba", "A"},
        LetterCase{"LineBreaksAndTabs", "\n\t\r\n zebra\n", "Z"},
        LetterCase{"IdeographicSpace", "\u3000\u4E2D", "Z"},
        LetterCase{"NoBreakSpace", "\u00A0x", "X"},
        LetterCase{"ChineseMiddle", "\u4E2D\u6587\u6B4C", "Z"},
        LetterCase{"ChineseFirstOfTable", "\u4E00", "Y"},
        LetterCase{"ChineseLastOfTable", "\u9FA5", "Y"},
        LetterCase{"ChineseOnlyFirstCounts", "\u6587a", "W"},
        LetterCase{"Digit", "1999", "#"},
        LetterCase{"Punctuation", "(love)", "#"},
        LetterCase{"AccentedLatin", "\u00C9toile", "#"},
        LetterCase{"OtherScript", "\u0391\u03B2", "#"},
        LetterCase{"Kana", "\u3042", "#"},
        LetterCase{"JustBeforeTable", "\u4DFF", "#"},
        LetterCase{"JustAfterTable", "\u9FA6", "#"},
        LetterCase{"CompatibilityIdeograph", "\uF900", "#"},
        LetterCase{"ExtensionBIdeograph", "\U00020BB7", "#"},
        LetterCase{"Emoji", "\U0001F3B5 song", "#"},
        LetterCase{"Empty", "", "#"},
        LetterCase{"OnlyBlanks", " \t\n\u3000", "#"},
        LetterCase{"MalformedUtf8", "\xC3", "#"},
        LetterCase{"OverlongSlash", "\xC0\xAF", "#"},
        LetterCase{"EncodedSurrogate", "\xED\xA0\x80", "#"}),
    [](const auto& info) { return std::string(info.param.name); });

// The rows include both ends of the table, 0x4E00 and 0x9FA5, plus points inside it. letterFor
// answers in lower case.
TEST(PinYinTable, MatchesKnownReadings) {
    const struct {
        char32_t codePoint;
        char letter;
    } rows[] = {
        {0x4E00, 'y'}, {0x4E01, 'd'}, {0x4E03, 'q'}, {0x4E07, 'w'}, {0x4E2D, 'z'},
        {0x6587, 'w'}, {0x9FA5, 'y'}, {0x5F20, 'z'}, {0x738B, 'w'}, {0x674E, 'l'},
        {0x5973, 'n'}, {0x7EFF, 'l'}, {0x7231, 'a'}, {0x6B27, 'o'}, {0x4E8C, 'e'},
        {0x5159, 's'}, {0x685B, 'k'},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PinYin::letterFor(row.codePoint), row.letter)
            << "U+" << std::hex << static_cast<unsigned>(row.codePoint);
    }
}

TEST(PinYinTable, CoversTheRangeWithAllowedLettersOnly) {
    const auto table = PinYin::table();
    // There is one letter per code point: 0x9FA5 minus 0x4E00 is 20901, plus one for the first
    // gives 20902.
    ASSERT_EQ(table.size(), 20902u);
    EXPECT_EQ(PinYin::kFirstCodePoint + table.size() - 1, PinYin::kLastCodePoint);
    // The allowed set has 23 letters, without i, u or v, and every one of them must occur
    // somewhere in the table.
    const std::string allowed = "abcdefghjklmnopqrstwxyz";
    std::set<char> seen(table.begin(), table.end());
    for (char c : seen) EXPECT_NE(allowed.find(c), std::string::npos) << "letter " << c;
    EXPECT_EQ(seen.size(), allowed.size());
}

TEST(PinYinTable, NoLetterOutsideTheRange) {
    // Code points outside the table, ASCII included, give a zero character rather than a letter.
    EXPECT_EQ(PinYin::letterFor(0x4DFF), '\0');
    EXPECT_EQ(PinYin::letterFor(0x9FA6), '\0');
    EXPECT_EQ(PinYin::letterFor(U'a'), '\0');
}

}  // namespace
