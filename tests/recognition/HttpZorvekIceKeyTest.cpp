/*
 * Tests HttpZorvekIceKey, the field cipher. The checks cover the shape of its default key, a key
 * taken from Settings, output lengths that grow in steps of 16 characters, round trips through
 * decryptString, and separate objects on several threads agreeing.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <thread>
#include <vector>

#include "platform/foundation/Settings.h"
#include "recognition/HttpZorvekIceKey.h"
#include "support/AppTest.h"

namespace {

class HttpZorvekIceKeyTest : public testsupport::AppTest {};

TEST_F(HttpZorvekIceKeyTest, DefaultKeyHasTheSharedKeyShape) {
    const std::string key = HttpZorvekIceKey::cipherKey();
    // Only the shape is checked, eight capital letters followed by eight digits, so no key value
    // is written into the test.
    ASSERT_EQ(key.size(), 16u);
    for (size_t i = 0; i < 8; ++i) EXPECT_TRUE(std::isupper(static_cast<unsigned char>(key[i])));
    for (size_t i = 8; i < 16; ++i) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(key[i])));
}

TEST_F(HttpZorvekIceKeyTest, UsesTheConfiguredKey) {
    platform::Settings::shared().set("keys.cipher_key", "ABCDEFGH01234567");
    HttpZorvekIceKey ice;
    EXPECT_EQ(ice.encryptString("start"), "F1878E877EBEBDE9");
}

TEST_F(HttpZorvekIceKeyTest, FieldLengthsFollowTheBlocks) {
    HttpZorvekIceKey ice;
    EXPECT_EQ(ice.encryptString("start").size(), 16u);
    // Five input bytes give 16 characters and sixteen bytes give 32, while empty input gives empty
    // output rather than a padded block.
    EXPECT_EQ(ice.encryptString("0123456789ABCDEF").size(), 32u);
    EXPECT_EQ(ice.encryptString(""), "");
}

TEST_F(HttpZorvekIceKeyTest, DecipherGivesBackEveryField) {
    HttpZorvekIceKey ice;
    for (const std::string& field : std::vector<std::string>{"start", "resume", "stop", "0", "1", "3072", "1400000000", "zorvek-ios-app",
                              HttpZorvekIceKey::cipherKey(), std::string("\xe4\xb8\xad\xe6\x96\x87"), std::string()}) {
        EXPECT_EQ(ice.decryptString(ice.encryptString(field)), field);
    }
    // Text the cipher did not produce makes decryptString report failure instead of returning
    // bytes.
    EXPECT_FALSE(ice.decryptString("not hex at all!!"));
}

TEST_F(HttpZorvekIceKeyTest, ObjectsOnSeveralThreadsAgree) {
    const std::string expected = HttpZorvekIceKey("ABCDEFGH01234567").encryptString("resume");
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &expected, &mismatches] {
            // Each thread has a key of its own, as sessions do.
            HttpZorvekIceKey own(t % 2 ? "ABCDEFGH01234567" : "QQQQQQQQ01234567");
            // 2000 rounds per thread give overlapping calls a chance to disturb any shared state.
            // Each thread counts into its own slot, so no two threads write the same counter.
            for (int i = 0; i < 2000; ++i)
                if (own.encryptString("resume") != expected) ++mismatches[t];
        });
    }
    for (auto& th : threads) th.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
