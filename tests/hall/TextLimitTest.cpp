#include <gtest/gtest.h>

#include "hall/TextLimit.h"

namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(TextLimitTest, CountsUtf16Units) {
    EXPECT_EQ(TextLimit::utf16Length("abc"), 3u);
    EXPECT_EQ(TextLimit::utf16Length("中文"), 2u);
    EXPECT_EQ(TextLimit::utf16Length("\xF0\x9F\x8E\xB5"), 2u);  // beyond the basic plane: a surrogate pair
}

TEST(TextLimitTest, ComposerRule) {
    const std::string full = repeat("a", 139);
    struct Case {
        std::string text;
        std::size_t location;
        std::string replacement;
        bool allowed;
    };
    const Case cases[] = {
        {repeat("a", 138), 138, "b", true},
        {full, 139, "b", false},                  // the 140th character
        {full, 139, "", true},                    // a deletion always passes
        {repeat("中", 100), 300, repeat("x", 40), false},  // a paste reaching 140 is refused whole
        {repeat("a", 200), 150, "b", false},      // a caret at 140 or beyond
        {repeat("a", 200), 10, "", true},
        {"", 0, repeat("x", 139), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextLimit::allowsInsertion(c.text, {c.location, 0}, c.replacement), c.allowed)
            << c.text.size() << " at " << c.location;
}

TEST(TextLimitTest, FeedFieldRule) {
    EXPECT_TRUE(TextLimit::allowsFieldChange(repeat("a", 139), {139, 0}, "b"));  // the 140th is taken
    EXPECT_FALSE(TextLimit::allowsFieldChange(repeat("a", 140), {140, 0}, "b"));
    EXPECT_TRUE(TextLimit::allowsFieldChange(repeat("a", 100), {100, 0}, repeat("x", 80)));  // a paste starting early
    EXPECT_TRUE(TextLimit::allowsFieldChange(repeat("a", 150), {149, 1}, ""));
}

}  // namespace
