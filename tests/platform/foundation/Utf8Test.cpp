/*
 * Tests UTF-8 checking and repair: isValidUtf8 accepts only well-formed text. sanitizeUtf8 keeps
 * good bytes and replaces each bad byte with one encoded U+FFFD, so a cut-off three-byte sequence
 * with two bytes present becomes two replacements.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Utf8.h"

namespace {

TEST(Utf8Test, WellFormedTextPassesAndEveryBadSequenceIsCaught) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
        std::string sanitized;
    };
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"empty", "", true, ""},
        {"ascii", "plain", true, "plain"},
        {"chinese and emoji", "\xE6\xAD\x8C \xF0\x9F\x8E\xB5", true, "\xE6\xAD\x8C \xF0\x9F\x8E\xB5"},
        {"stray continuation", "a\x80z", false, "a" + r + "z"},
        {"cut off at the end", "a\xE6\xAD", false, "a" + r + r},
        {"overlong slash", "\xC0\xAF", false, r + r},
        {"encoded surrogate", "\xED\xA0\x80", false, r + r + r},
        {"past the last code point", "\xF4\x90\x80\x80", false, r + r + r + r},
        {"lead byte without continuation", "\xC3(", false, r + "("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::isValidUtf8(c.bytes), c.valid);
        EXPECT_EQ(platform::sanitizeUtf8(c.bytes), c.sanitized);
        // Whatever the input, the sanitized output must itself pass validation.
        EXPECT_TRUE(platform::isValidUtf8(platform::sanitizeUtf8(c.bytes)));
    }
}

}  // namespace
