#include <gtest/gtest.h>

#include "common/TextLimit.h"

namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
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
        // Ranges come in bytes; the limit is in characters.
        {repeat("中", 138), 3 * 138, "中", true},         // the 139th Chinese character
        {repeat("中", 139), 3 * 139, "中", false},        // the 140th
        {repeat("中", 60), 3 * 50, "中", true},           // a caret far past byte 140 but at character 50
        {repeat("a", 137), 137, "\xF0\x9F\x8E\xB5", true},    // an emoji's pair ends at 139
        {repeat("a", 138), 138, "\xF0\x9F\x8E\xB5", false},   // its second half would be the 140th
        {repeat("a", 138) + "\xE6\xAD", 140, "b", false},  // two stray bytes count as two characters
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
    EXPECT_TRUE(TextLimit::allowsFieldChange(repeat("中", 139), {3 * 139, 0}, "b"));
    EXPECT_FALSE(TextLimit::allowsFieldChange(repeat("中", 140), {3 * 140, 0}, "b"));
}

}  // namespace
