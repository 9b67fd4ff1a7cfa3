/*
 * Checks ShareUtils' text helpers: MD5 as 32 lower-case hex digits for empty, ASCII, multibyte and
 * long input; Base64 padding; and the current language taken from the AppleLanguages default.
 */
#include "common/ShareUtils.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "support/AppTest.h"

class ShareUtilsTest : public testsupport::AppTest {};

TEST_F(ShareUtilsTest, MD5IsThirtyTwoLowerCaseHexDigitsForAnyText) {
    for (std::string text : {std::string(), std::string("abc"), std::string("中文歌名"), std::string(1000, 'x')}) {
        auto digest = ShareUtils::MD5(text);
        ASSERT_EQ(digest.size(), 32u);
        for (char c : digest) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << digest;
    }
    // This is the standard MD5 test value for "abc".
    EXPECT_EQ(ShareUtils::MD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(ShareUtilsTest, Base64PadsAndReplacesBytesThatAreNotUtf8) {
    EXPECT_EQ(ShareUtils::encodeBase64("a"), "YQ==");
    EXPECT_EQ(ShareUtils::encodeBase64("ab"), "YWI=");
    EXPECT_EQ(ShareUtils::encodeBase64("abc"), "YWJj");
    // The UTF-8 form of "中" is three bytes, so it encodes to four characters with no padding.
    EXPECT_EQ(ShareUtils::encodeBase64("中"), "5Lit");
    // A lone continuation byte becomes U+FFFD (EF BF BD).
    EXPECT_EQ(ShareUtils::encodeBase64("\x80"), "77+9");
}

TEST_F(ShareUtilsTest, CurrentLanguageIsTheFirstPreferredOne) {
    auto& defaults = platform::UserDefaults::standard();
    // Only the first entry counts: zh-Hans in second place does not make isChinese true.
    defaults.setObject("AppleLanguages", nlohmann::json::array({"en", "zh-Hans"}));
    EXPECT_EQ(ShareUtils::getCurrentLanguage(), "en");
    EXPECT_FALSE(ShareUtils::isChinese());
    defaults.setObject("AppleLanguages", nlohmann::json::array({"zh-Hans"}));
    EXPECT_TRUE(ShareUtils::isChinese());
}
