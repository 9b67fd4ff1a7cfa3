/*
 * Checks Localization::shared() against tables written into a fresh assets folder. Texts come from
 * l10n/<language>/<table>.json, and the language follows the device setting. A language without a
 * folder falls back to English, while one such as zh-Hans-CN uses its zh-Hans folder. Loaded
 * tables stay cached until setLanguage is called, and the default assets folder is found beside an
 * installed program or in the source tree.
 */
#include "platform/foundation/Files.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Settings.h"
#include "support/PlatformTest.h"

using namespace platform;

class LocalizationTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        auto assets = dataRoot / "assets";
        ASSERT_TRUE(writeFileAtomically(assets / "l10n" / "en" / "Localizable.json", R"({"Cancel": "Cancel", "Retry": "Retry"})"));
        ASSERT_TRUE(writeFileAtomically(assets / "l10n" / "zh-Hans" / "Localizable.json", R"({"Cancel": "取消", "Count": 3})"));
        ASSERT_TRUE(writeFileAtomically(assets / "l10n" / "zh-Hans" / "Errors.json", R"({"Timeout": "超时"})"));
        texts.setAssetsDirectory(assets);
    }
    // texts is the shared instance, so SetUp points it at each test's freshly written assets.
    Localization& texts = Localization::shared();
};

TEST_F(LocalizationTest, LooksUpTheDeviceLanguageAndTable) {
    EXPECT_EQ(texts.language(), "zh-Hans");
    EXPECT_EQ(texts.string("Cancel"), "取消");
    EXPECT_EQ(texts.string("Timeout", "Errors"), "超时");
    // Retry is only in the English table, and a missing text gives an empty string rather than the
    // English one; Count's number is no text either.
    EXPECT_EQ(texts.string("Retry"), "");   // no text in this language
    EXPECT_EQ(texts.string("Count"), "");   // not a text
    EXPECT_EQ(texts.string("Timeout", "NoSuchTable"), "");
    // A table name that climbs out of the language folder with .. is not followed, even though it
    // would lead back to a real table.
    EXPECT_EQ(texts.string("Timeout", "../zh-Hans/Errors"), "");
}

TEST_F(LocalizationTest, LanguageWithoutFolderFallsBackToEnglish) {
    struct Case {
        std::string language, expected;
    } cases[] = {{"fr", "Cancel"}, {"zh-Hans-CN", "取消"}, {"en", "Cancel"}, {"..", "Cancel"}};
    for (const auto& c : cases) {
        texts.setLanguage(c.language);
        EXPECT_EQ(texts.string("Cancel"), c.expected) << c.language;
    }
}

TEST_F(LocalizationTest, FollowsTheDeviceLanguageSetting) {
    EXPECT_EQ(texts.string("Cancel"), "取消");
    // The next lookup follows the changed setting without any call to setLanguage.
    Settings::shared().set("device.language", "en");
    EXPECT_EQ(texts.string("Cancel"), "Cancel");
}

TEST_F(LocalizationTest, LoadedTablesAreCachedUntilTheLanguageIsSetAgain) {
    EXPECT_EQ(texts.string("Cancel"), "取消");
    ASSERT_TRUE(writeFileAtomically(dataRoot / "assets" / "l10n" / "zh-Hans" / "Localizable.json", R"({"Cancel": "新"})"));
    // The rewritten file is not reread from the cache; setLanguage, even with the same language,
    // makes the next lookup load it.
    EXPECT_EQ(texts.string("Cancel"), "取消");
    texts.setLanguage("zh-Hans");
    EXPECT_EQ(texts.string("Cancel"), "新");
}

// An installed program reads the assets installed beside it; one run where it
// was built (no such folder beside it) reads the source tree's.
TEST_F(LocalizationTest, AnInstalledProgramFindsItsAssetsBesideIt) {
    auto prefix = dataRoot / "prefix";
    ASSERT_TRUE(writeFileAtomically(prefix / "share" / "zorvek" / "assets" / "images" / "a.png", "png"));
    // A program in prefix/bin resolves to the assets under prefix/share, because that folder
    // exists.
    EXPECT_EQ(Localization::defaultAssetsDirectory(prefix / "bin" / "zorvek"), prefix / "share" / "zorvek" / "assets");
    auto built = Localization::defaultAssetsDirectory(dataRoot / "build" / "zorvek");
    // With no share folder beside the build directory, the source tree's assets are used, and
    // those hold an images folder.
    EXPECT_NE(built, dataRoot / "share" / "zorvek" / "assets");
    EXPECT_TRUE(std::filesystem::is_directory(built / "images")) << built;
    // An empty program path gives the same source-tree folder.
    EXPECT_EQ(Localization::defaultAssetsDirectory({}), built);
}
