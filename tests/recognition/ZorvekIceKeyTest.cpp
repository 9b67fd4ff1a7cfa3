/*
 * Checks ZorvekIceKey, a block cipher keyed by a text key, against stored known answers and
 * against its own inverse. encryptToHex pads text with zero bytes to whole 8-byte blocks,
 * enciphers each block on its own, and writes 16 upper-case hex digits per block. decryptFromHex
 * reverses that, and encrypt/decrypt work on a single 8-byte block. Only bytes 8 to 15 of the key
 * change the output. A default-built or too-short key yields nothing, and the static encryptHex
 * does the same work into a caller's char buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "recognition/ZorvekIceKey.h"

namespace {

// One stored answer: the key text, the plain text, and the expected cipher as upper-case hex,
// which is empty for empty text.
struct KnownAnswer {
    const char* key;
    std::string text;
    const char* hex;
};

// Computed once by tests/recognition/ice_reference_vectors.py, an independent
// transcription of the published cipher that first checks the algorithm's own
// published test vectors.
const KnownAnswer kKnownAnswers[] = {
    {"ABCDEFGH01234567", "start", "F1878E877EBEBDE9"},
    {"ABCDEFGH01234567", "resume", "A68614A5BDF5A074"},
    {"ABCDEFGH01234567", "stop", "C16B6766D5DB8D19"},
    {"ABCDEFGH01234567", "0", "88F8FD0C20EA4B73"},
    {"ABCDEFGH01234567", "1", "0EDFB038FFA66FD1"},
    {"ABCDEFGH01234567", "12345678", "67FFAF0FB59F31F3"},
    {"ABCDEFGH01234567", "1400000000", "889C127FF2216EEE68BAB10BB56D6A87"},
    {"ABCDEFGH01234567", "zorvek-ios-app", "530275D721FF0522E10640B839C34565"},
    {"ABCDEFGH01234567", "ABCDEFGH01234567", "37B944A1E5A6C7129A6C7B574F275947"},
    {"ABCDEFGH01234567", "\xe4\xb8\xad\xe6\x96\x87", "84BD31213810AACA"},
    {"ABCDEFGH01234567", "", ""},
    {"ZYXWVUTS01234567", "start", "F1878E877EBEBDE9"},
    {"QWERTYUI98765432", "start", "DD46F2EF68D315CE"},
};

TEST(ZorvekIceKeyTest, MatchesTheReferenceImplementation) {
    for (const auto& answer : kKnownAnswers) {
        SCOPED_TRACE(answer.text);
        ZorvekIceKey ice(answer.key);
        EXPECT_EQ(ice.encryptToHex(answer.text), answer.hex);
    }
}

TEST(ZorvekIceKeyTest, DecipherInvertsEveryKnownAnswer) {
    for (const auto& answer : kKnownAnswers) {
        SCOPED_TRACE(answer.text);
        ZorvekIceKey ice(answer.key);
        auto plain = ice.decryptFromHex(answer.hex);
        ASSERT_TRUE(plain.has_value());
        std::string padded = answer.text;
        // Decryption returns whole blocks, so the expectation is the text padded with NULs to a
        // multiple of 8: "start" (5 bytes) gains 3, and "1400000000" (10 bytes) gains 6 to fill
        // two blocks.
        if (padded.size() % 8) padded.append(8 - padded.size() % 8, '\0');
        EXPECT_EQ(*plain, padded);
    }
}

TEST(ZorvekIceKeyTest, BlockRoundTripOverManyBlocks) {
    ZorvekIceKey ice("ZORVEKPH20140101");
    uint8_t plain[8], cipher[8], back[8];
    uint32_t seed = 12345;
    for (int n = 0; n < 1000; ++n) {
        for (auto& b : plain) {
            // A linear congruential step (multiply by 1103515245, add 12345, wrapping at 32 bits).
            // Bits 16 to 23 of the seed become each byte, so the 1000 blocks are varied yet
            // identical on every run.
            seed = seed * 1103515245u + 12345u;
            b = uint8_t(seed >> 16);
        }
        ice.encrypt(plain, cipher);
        ice.decrypt(cipher, back);
        ASSERT_EQ(std::memcmp(plain, back, 8), 0);
        // Also requires each cipher block to differ from its plain block, so an encrypt that
        // copied its input would fail here.
        ASSERT_NE(std::memcmp(plain, cipher, 8), 0);
    }
}

TEST(ZorvekIceKeyTest, OutputLengthIsSixteenDigitsPerBlock) {
    ZorvekIceKey ice("ABCDEFGH01234567");
    const struct {
        size_t inputBytes;
        size_t digits;
    } cases[] = {{0, 0}, {1, 16}, {5, 16}, {8, 16}, {9, 32}, {16, 32}, {17, 48}, {100, 208}};
    // Each case expects 16 digits per started 8-byte block: 9 bytes need two blocks (32 digits),
    // and 100 bytes need 13 (208).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputBytes);
        EXPECT_EQ(ice.encryptToHex(std::string(c.inputBytes, 'x')).size(), c.digits);
    }
}

TEST(ZorvekIceKeyTest, OnlyTheLastEightKeyBytesMatter) {
    ZorvekIceKey a("AAAAAAAA55554444");
    ZorvekIceKey b("ZZZZZZZZ55554444");
    ZorvekIceKey c("ZZZZZZZZ55554445");
    // The first eight key bytes differ between a and b yet the output matches, while changing the
    // last byte (c) changes it. The two keys sharing an answer for "start" in kKnownAnswers show
    // the same.
    for (std::string text : {"start", "resume", "a longer field of text", "7"}) {
        EXPECT_EQ(a.encryptToHex(text), b.encryptToHex(text));
        EXPECT_NE(a.encryptToHex(text), c.encryptToHex(text));
    }
}

TEST(ZorvekIceKeyTest, BlocksAreEncipheredIndependently) {
    ZorvekIceKey ice("ABCDEFGH01234567");
    const std::string twice = ice.encryptToHex("startxyzstartxyz");
    // "startxyz" fills exactly one block, so two copies give two identical 16-digit halves only if
    // no block depends on the one before it.
    EXPECT_EQ(twice.substr(0, 16), twice.substr(16));
    EXPECT_EQ(ice.encryptToHex("start"), ice.encryptToHex("start"));
}

TEST(ZorvekIceKeyTest, HexIsUpperCase) {
    ZorvekIceKey ice("ABCDEFGH01234567");
    const std::string hex = ice.encryptToHex("any field text at all, enough for a few blocks");
    for (char ch : hex) EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F')) << ch;
}

TEST(ZorvekIceKeyTest, WithoutAUsableKeyNothingIsProduced) {
    ZorvekIceKey none;
    EXPECT_FALSE(none.hasKey());
    EXPECT_EQ(none.encryptToHex("start"), "");
    EXPECT_FALSE(none.decryptFromHex("F1878E877EBEBDE9"));
    // A 7-byte key is refused the same way as no key at all.
    ZorvekIceKey tooShort("ABCDEFG");
    EXPECT_EQ(tooShort.encryptToHex("start"), "");
}

TEST(ZorvekIceKeyTest, KeysLongerThanSixteenBytesUseTheirFirstTwoBlocks) {
    ZorvekIceKey sixteen("ABCDEFGH01234567");
    ZorvekIceKey longer("ABCDEFGH01234567-and-more-bytes");
    EXPECT_EQ(longer.encryptToHex("start"), sixteen.encryptToHex("start"));
}

TEST(ZorvekIceKeyTest, DecipherRejectsMalformedText) {
    ZorvekIceKey ice("ABCDEFGH01234567");
    // Refused: 15 digits (not a whole block), a non-hex 'G', 18 digits (a partial second block),
    // and short non-hex text.
    for (std::string bad : {"F1878E877EBEBDE", "F1878E877EBEBDEG", "F1878E877EBEBDE9F1", "XYZ"}) {
        EXPECT_FALSE(ice.decryptFromHex(bad)) << bad;
    }
    // Empty hex is not an error: it decrypts to an empty string rather than to no value.
    // Lower-case digits are accepted even though encryption writes upper case.
    EXPECT_EQ(ice.decryptFromHex(""), std::string());
    EXPECT_EQ(ice.decryptFromHex("f1878e877ebebde9"), std::string("start\0\0\0", 8));
}

TEST(ZorvekIceKeyTest, BufferFormWritesTerminatedDigitsAndChecksItsArguments) {
    const std::string key = "ABCDEFGH01234567";
    const auto* k = reinterpret_cast<const uint8_t*>(key.data());
    const std::string in = "start";
    const auto* p = reinterpret_cast<const uint8_t*>(in.data());
    // 26 bytes is more than the 16 digits plus terminator that five input bytes need.
    char out[2 * 5 + 16];
    std::memset(out, 'z', sizeof out);
    // The return value counts the digits written, not the terminating NUL that the next line
    // relies on.
    EXPECT_EQ(ZorvekIceKey::encryptHex(p, in.size(), out, sizeof out, k, key.size()), 16);
    EXPECT_STREQ(out, "F1878E877EBEBDE9");

    EXPECT_EQ(ZorvekIceKey::encryptHex(nullptr, 5, out, sizeof out, k, key.size()), 0);
    EXPECT_EQ(ZorvekIceKey::encryptHex(p, 5, nullptr, sizeof out, k, key.size()), 0);
    EXPECT_EQ(ZorvekIceKey::encryptHex(p, 5, out, sizeof out, nullptr, 16), 0);
    // Too small a buffer gets nothing but an empty text.
    EXPECT_EQ(ZorvekIceKey::encryptHex(p, 5, out, 16, k, key.size()), 0);
    // A buffer of exactly 16 bytes holds the digits but leaves no room for the terminator. It is
    // still given a terminator at its start, so out reads as empty.
    EXPECT_STREQ(out, "");
}

}  // namespace
