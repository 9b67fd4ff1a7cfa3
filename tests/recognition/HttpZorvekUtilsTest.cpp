/*
 * Checks the signing helpers: callSignature as an uppercase hex digest of salt and text, Gen_sig
 * taking its salt from settings unless one is passed in, and bundleIdentifierDigest as a lowercase
 * digest of the bundle-identifier setting. The cipher key and bundle identifier are changed
 * through platform::Settings within single tests, and expected values depend on those settings.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Settings.h"
#include "recognition/HttpZorvekIceKey.h"
#include "recognition/HttpZorvekUtils.h"
#include "recognition/ZorvekUtils.h"
#include "support/AppTest.h"

namespace {

class HttpZorvekUtilsTest : public testsupport::AppTest {};

// upper picks which letter case counts as hex; an empty string passes.
bool isHex(const std::string& s, bool upper) {
    for (char c : s) {
        const bool digit = c >= '0' && c <= '9';
        const bool letter = upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f');
        if (!digit && !letter) return false;
    }
    return true;
}

TEST_F(HttpZorvekUtilsTest, CallSignatureIsTheSaltedDigest) {
    // RFC 1321's own test value when there is no salt.
    EXPECT_EQ(ZorvekUtils::callSignature("", "abc"), "900150983CD24FB0D6963F7D28E17F72");
    // The salt here is 31 characters long, the same length DefaultSaltHasTheSharedShape requires.
    EXPECT_EQ(ZorvekUtils::callSignature("0123456789012345678901234567890", "abc"),
              "49EE7781860D277F1E493C400F8FD313");
}

TEST_F(HttpZorvekUtilsTest, DefaultSaltHasTheSharedShape) {
    const std::string salt = platform::Settings::shared().string("keys.signing_salt");
    ASSERT_EQ(salt.size(), 31u);
    for (char c : salt) EXPECT_TRUE(c >= 0x20 && c < 0x7f);
}

TEST_F(HttpZorvekUtilsTest, ResumeSignatureCoversOnlyTheEncipheredCallId) {
    // A fixed cipher key makes the enciphered call id and access key, and so their signatures, the
    // same on every run.
    platform::Settings::shared().set("keys.cipher_key", "ABCDEFGH01234567");
    HttpZorvekIceKey ice;
    HttpZorvekUtils utils;
    // A resume or stop has no access key: the signed text is the enciphered call id alone.
    const std::string encCallId = ice.encryptString("start");  // "F1878E877EBEBDE9"
    EXPECT_EQ(utils.Gen_sig(std::string() + encCallId), "EAE444F957E5765321F96147D29CC7FD");
    // Empty text still yields a full signature, because the salt is always part of the digest.
    EXPECT_EQ(utils.Gen_sig(""), "D2D06A728B1C7ADD6ABBA594F74B8486");
    // A start signs the enciphered access key followed by the call id.
    const std::string encKey = ice.encryptString("zorvek-ios-app");
    // Without an explicit salt, Gen_sig matches callSignature with this salt, so the default
    // instance takes it from settings.
    EXPECT_EQ(utils.Gen_sig(encKey + encCallId),
              ZorvekUtils::callSignature("zorvek-signing-salt-placeholder", encKey + encCallId));
}

TEST_F(HttpZorvekUtilsTest, ExplicitSaltOverridesTheSetting) {
    HttpZorvekUtils utils("0123456789012345678901234567890");
    // The result equals callSignature with the same salt and text.
    EXPECT_EQ(utils.Gen_sig("abc"), "49EE7781860D277F1E493C400F8FD313");
}

TEST_F(HttpZorvekUtilsTest, BundleSignatureIsTheLowerCaseDigestOfTheBundleIdentifier) {
    HttpZorvekUtils utils;
    EXPECT_EQ(utils.bundleIdentifierDigest(), "ad0986b8f0203b63217aca88b11ea991");  // "com.zorvek.Zorvek"
    platform::Settings::shared().set("app.bundle_identifier", "abc");
    // The same instance follows a change to the setting, so the identifier is read on each call
    // and not fixed at construction.
    EXPECT_EQ(utils.bundleIdentifierDigest(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(HttpZorvekUtilsTest, CaseOfEachOutput) {
    HttpZorvekUtils utils;
    // Texts of 0, 1 and 32 characters all give 32 hex characters.
    for (std::string text : {"", "x", "0123456789ABCDEF0123456789ABCDEF"}) {
        const std::string sig = utils.Gen_sig(text);
        EXPECT_EQ(sig.size(), 32u);
        EXPECT_TRUE(isHex(sig, true)) << sig;
    }
    const std::string bundle = utils.bundleIdentifierDigest();
    EXPECT_EQ(bundle.size(), 32u);
    EXPECT_TRUE(isHex(bundle, false)) << bundle;
}

}  // namespace
