/*
 * Checks the crypto helpers against fixed expected outputs: MD5 and SHA-256 hex digests, base64 in
 * its standard and URL-safe alphabets with padding and bad input, and the form and distinctness of
 * generated UUIDs.
 */
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <set>

#include "platform/foundation/Crypto.h"

using namespace platform;

TEST(CryptoTest, Md5KnownVectors) {
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(CryptoTest, Sha256KnownVectors) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CryptoTest, Base64RoundTripsTheStandardVectors) {
    // Both alphabets must give the same text for each pair, so none of these encodings uses a
    // symbol where the alphabets differ; the empty input encodes and decodes to empty.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        for (bool urlSafe : {false, true}) {
            EXPECT_EQ(base64Encode(plain, urlSafe), encoded) << plain;
            EXPECT_EQ(base64Decode(encoded, urlSafe), plain) << encoded;
        }
    }
}

TEST(CryptoTest, Base64AlphabetsDifferOnlyInTheLastTwoSymbols) {
    const std::string bytes("\xfb\xff", 2);
    EXPECT_EQ(base64Encode(bytes), "+/8=");
    EXPECT_EQ(base64Encode(bytes, true), "-_8=");
    EXPECT_EQ(base64Decode("+/8="), bytes);
    EXPECT_EQ(base64Decode("-_8=", true), bytes);
    EXPECT_EQ(base64Decode("-_8", true), bytes);  // padding may be left off
    // Each decoder refuses the other alphabet's last two symbols rather than mapping them, so the
    // result is empty.
    EXPECT_FALSE(base64Decode("-_8=").has_value());
    EXPECT_FALSE(base64Decode("+/8=", true).has_value());
}

TEST(CryptoTest, Base64DecodeRejectsGarbageAndSkipsWhiteSpace) {
    // The first five must give nullopt: a character outside the alphabet, data after padding, a
    // single leftover character (too few bits for a byte), and all-symbol garbage; spaces and a
    // newline are skipped when decoding.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Zm9v!", std::nullopt}, {"Zg==Zg", std::nullopt}, {"Z", std::nullopt},
        {"Zm9vY", std::nullopt}, {"%%%%", std::nullopt},   {"Zm 9v\n", "foo"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(base64Decode(text), expected) << text;
}

TEST(CryptoTest, UuidsAreUpperCaseAndDistinct) {
    // The pattern demands version digit 4, a variant digit of 8, 9, A or B, and upper-case hex
    // only.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        auto id = makeUUID();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // A set size of 100 shows that no two of the 100 ids repeated.
    EXPECT_EQ(seen.size(), 100u);
}
