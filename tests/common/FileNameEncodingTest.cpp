/*
 * Checks escapeForFileName. The caller's predicate picks which bytes to rewrite and FileNameEscape
 * picks how: Underscore puts '_' in place of each picked byte, PercentHex writes '%' and two
 * upper-case hex digits, and LowerHex writes two lower-case digits with no sign.
 */
#include "common/FileNameEncoding.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

bool slashOrNul(std::string_view text, std::size_t at) { return text[at] == '/' || text[at] == '\0'; }
bool notPlain(std::string_view text, std::size_t at) {
    // The cast to unsigned char keeps isalnum defined for bytes from 0x80 up, which then count as
    // not plain and are escaped, as the three-byte row shows.
    const auto c = static_cast<unsigned char>(text[at]);
    return !(std::isalnum(c) || c == '-' || c == '_' || c == '.');
}
bool everyByte(std::string_view, std::size_t) { return true; }

TEST(FileNameEncodingTest, PickedBytesAreWrittenInTheCallersForm) {
    struct Case {
        std::string text;
        FileNameEscape how;
        bool (*mustEscape)(std::string_view, std::size_t);
        std::string name;
    };
    // Only picked bytes change, so '../x' keeps its dots. With LowerHex, 'u1' becomes 7531 because
    // u is 0x75 and 1 is 0x31.
    const std::vector<Case> cases = {
        {"Band - Song", FileNameEscape::Underscore, slashOrNul, "Band - Song"},
        {"AC/DC", FileNameEscape::Underscore, slashOrNul, "AC_DC"},
        {std::string("a\0b", 3), FileNameEscape::Underscore, slashOrNul, "a_b"},
        {"../x", FileNameEscape::Underscore, slashOrNul, ".._x"},
        {"9", FileNameEscape::PercentHex, notPlain, "9"},
        {"a b/c", FileNameEscape::PercentHex, notPlain, "a%20b%2Fc"},
        {"\xE6\xAD\x8C", FileNameEscape::PercentHex, notPlain, "%E6%AD%8C"},
        {"u1", FileNameEscape::LowerHex, everyByte, "7531"},
        {"\xFF/", FileNameEscape::LowerHex, everyByte, "ff2f"},
        {"", FileNameEscape::PercentHex, everyByte, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(escapeForFileName(c.text, c.how, c.mustEscape), c.name) << c.text;
}

}  // namespace
