/*
 * Tests CacheFileName::forKey, which turns a cache key into a file name or refuses it, and
 * isLeftoverTemporary, which recognises the atomic writer's temporary files. Ordinary keys keep
 * their text. Anything that could leave the directory, be hidden or look temporary is
 * percent-encoded. Distinct keys keep distinct names, every name leaves room for the writer's
 * suffix, and empty, overlong or malformed UTF-8 keys are refused.
 */
#include "storage/CacheFileName.h"

#include <gtest/gtest.h>

#include <set>

TEST(CacheFileNameTest, OrdinaryKeysAreTheirOwnNames) {
    // Inner dots, spaces and multi-byte UTF-8 pass through unchanged.
    for (std::string key : {"0f3a9c8e2b1d4f6a7c5e3b2a1d0f9e8c", "Yesterday", "Hey Jude - The Beatles",
                            "\xe6\x9c\x88\xe4\xba\xae\xe4\xbb\xa3\xe8\xa1\xa8\xe6\x88\x91\xe7\x9a\x84\xe5\xbf\x83",
                            "a.b", "x..y"})
        EXPECT_EQ(CacheFileName::forKey(key), key) << key;
}

TEST(CacheFileNameTest, KeysThatWouldLeaveTheDirectoryAreEncoded) {
    struct Case {
        std::string key, name;
    };
    // A leading dot becomes %2E, so . and .. can't name directories and .hidden isn't hidden.
    // Slashes, backslashes and control bytes are encoded, and % itself becomes %25, so plain and
    // encoded keys can't collide. The dot in song.tmp- is encoded too, so the name is not taken
    // for a leftover.
    for (const auto& c : std::vector<Case>{{"..", "%2E."},
                                           {".", "%2E"},
                                           {"../../etc/passwd", "%2E.%2F..%2Fetc%2Fpasswd"},
                                           {"AC/DC", "AC%2FDC"},
                                           {"a\\b", "a%5Cb"},
                                           {".hidden", "%2Ehidden"},
                                           {"100%", "100%25"},
                                           {std::string("a\nb\0c", 5), "a%0Ab%00c"},
                                           {"song.tmp-0123456789abcdef", "song%2Etmp-0123456789abcdef"}}) {
        auto name = CacheFileName::forKey(c.key);
        ASSERT_TRUE(name) << c.key;
        EXPECT_EQ(*name, c.name);
        EXPECT_EQ(name->find('/'), std::string::npos);
        // No encoded name may look like the writer's leftover.
        EXPECT_FALSE(CacheFileName::isLeftoverTemporary(*name));
    }
}

TEST(CacheFileNameTest, DifferentKeysNeverShareAName) {
    std::set<std::string> names;
    // Keys that already look encoded must get names different from the keys they resemble.
    const std::vector<std::string> keys = {"a/b", "a%2Fb", "a%b", "a%25b", ".x", "%2Ex", "x"};
    for (const auto& key : keys) names.insert(*CacheFileName::forKey(key));
    EXPECT_EQ(names.size(), keys.size());
}

TEST(CacheFileNameTest, NamesLeaveRoomForTheWritersTemporarySuffix) {
    std::set<std::string> names;
    // Lengths around the limit where name plus suffix would pass kMaxLength. The second key of
    // each pair differs only in its last byte, and all twelve names must still differ.
    for (size_t length : {233u, 234u, 235u, 240u, 254u, 255u}) {
        for (const std::string key : {std::string(length, 'k'), std::string(length - 1, 'k') + "x"}) {
            auto name = CacheFileName::forKey(key);
            ASSERT_TRUE(name) << length;
            EXPECT_LE(name->size() + CacheFileName::kTemporarySuffixLength, CacheFileName::kMaxLength) << length;
            EXPECT_TRUE(names.insert(*name).second) << length;
        }
    }
    EXPECT_EQ(CacheFileName::forKey(std::string(234, 'k')), std::string(234, 'k'));  // ordinary keys keep their name
}

TEST(CacheFileNameTest, EmptyOverlongAndNonUtf8KeysAreRefused) {
    EXPECT_FALSE(CacheFileName::forKey(""));
    // 255 bytes is accepted, under a name short enough for the suffix as the previous test
    // requires; 256 bytes is refused.
    EXPECT_TRUE(CacheFileName::forKey(std::string(255, 'a')));
    EXPECT_FALSE(CacheFileName::forKey(std::string(256, 'a')));
    EXPECT_FALSE(CacheFileName::forKey(std::string(100, '/')));  // 300 bytes once encoded
    EXPECT_FALSE(CacheFileName::forKey("bad\xff"));
    EXPECT_FALSE(CacheFileName::forKey("\xc0\xaf"));  // overlong '/'
}

TEST(CacheFileNameTest, RecognisesTheAtomicWritersLeftovers) {
    EXPECT_TRUE(CacheFileName::isLeftoverTemporary("abc.tmp-0123456789abcdef"));
    EXPECT_TRUE(CacheFileName::isLeftoverTemporary("VelmoCache.plist.tmp-fedcba9876543210"));
    // Four hex digits after .tmp- are not enough; the leftovers above carry sixteen.
    EXPECT_FALSE(CacheFileName::isLeftoverTemporary("abc.tmp-0123"));
    EXPECT_FALSE(CacheFileName::isLeftoverTemporary("abc"));
}
