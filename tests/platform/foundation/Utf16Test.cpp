/*
 * Tests UTF-16 measurement of UTF-8 text. utf16Length counts code units, two for a character
 * written as a surrogate pair, and counts each malformed byte as one replacement unit, so it
 * agrees with utf16Units of the sanitized text. utf16LengthBefore turns a byte offset into a unit
 * count, clamped to the text. utf16Prefix keeps the longest leading part that fits a unit budget
 * without splitting a character or a surrogate pair.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Utf16.h"
#include "platform/foundation/Utf8.h"

namespace {

// Gives an empty string when times is zero or less.
std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

const std::string kSong = "\xE6\xAD\x8C";           // 歌, one unit in three bytes
const std::string kNote = "\xF0\x9F\x8E\xB5";       // a musical note emoji: a surrogate pair
const std::string kReplacement = "\xEF\xBF\xBD";    // U+FFFD

TEST(Utf16Test, LengthCountsUnitsAndEveryMalformedByteAsOneReplacement) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t units;
    };
    // Malformed input counts one unit per bad byte. For example, "a\xE6\xAD" gives 'a' plus two
    // cut-off bytes, which is 3 units.
    const Case cases[] = {
        {"empty", "", 0},
        {"ascii", "abc", 3},
        {"chinese", kSong + kSong, 2},
        {"emoji", kNote, 2},
        {"mixed", "a" + kSong + kNote, 4},
        {"stray continuation", "a\x80z", 3},
        {"cut-off chinese", "a\xE6\xAD", 3},
        {"cut-off emoji", "\xF0\x9F\x8E", 3},
        {"overlong slash", "\xC0\xAF", 2},
        {"encoded surrogate", "\xED\xA0\x80", 3},
        {"lead without continuation", "\xC3(", 2},
        {"past the last code point", "\xF4\x90\x80\x80", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::utf16Length(c.text), c.units);
        // The count agrees with what the text becomes once made well-formed.
        EXPECT_EQ(platform::utf16Length(c.text), platform::utf16Units(platform::sanitizeUtf8(c.text)).size());
        EXPECT_EQ(platform::utf16Units(c.text).size(), c.units);
    }
}

TEST(Utf16Test, LengthBeforeAByteLocationCountsCharactersNotBytes) {
    const std::string chinese = repeat(kSong, 50);
    // Each character is 3 bytes, so byte 141 is the start of the 48th character and 47 units come
    // before it.
    EXPECT_EQ(platform::utf16LengthBefore(chinese, 3 * 47), 47u);
    EXPECT_EQ(platform::utf16LengthBefore(chinese, 10000), 50u);  // clamped to the text
    // Byte 5 falls after 'a' (1 byte) and the four-byte character (2 units), which gives 1 + 2 = 3
    // units.
    EXPECT_EQ(platform::utf16LengthBefore("a" + kNote + "b", 5), 3u);
}

TEST(Utf16Test, PrefixNeverCutsACharacterOrASurrogatePair) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t maxUnits;
        std::string prefix;
    };
    const Case cases[] = {
        {"short text whole", "abc", 140, "abc"},
        {"ascii cut", repeat("a", 150), 140, repeat("a", 140)},
        {"chinese cut at 140 characters", repeat(kSong, 150), 140, repeat(kSong, 140)},
        {"emoji pair straddling the limit", repeat("a", 139) + kNote, 140, repeat("a", 139)},
        {"emoji pair ending at the limit", repeat("a", 138) + kNote + "b", 140, repeat("a", 138) + kNote},
        {"malformed bytes count one each", repeat("a", 138) + "\xE6\xAD" + "z", 140, repeat("a", 138) + "\xE6\xAD"},
        {"nothing fits", kNote, 1, ""},
        {"zero", "abc", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::utf16Prefix(c.text, c.maxUnits), c.prefix);
        // Whatever prefix is chosen, its own length must fit within the budget.
        EXPECT_LE(platform::utf16Length(platform::utf16Prefix(c.text, c.maxUnits)), c.maxUnits);
    }
}

TEST(Utf16Test, UnitsSpellSurrogatePairs) {
    // A character outside the basic plane becomes a high surrogate followed by a low one.
    EXPECT_EQ(platform::utf16Units(kNote), (std::u16string{0xD83C, 0xDFB5}));
    EXPECT_EQ(platform::utf16Units("A" + kSong), (std::u16string{u'A', 0x6B4C}));
    // A lone continuation byte and an encoded U+FFFD both yield the same single replacement unit.
    EXPECT_EQ(platform::utf16Units("\x80"), std::u16string{0xFFFD});
    EXPECT_EQ(platform::utf16Units(kReplacement), std::u16string{0xFFFD});
}

}  // namespace
