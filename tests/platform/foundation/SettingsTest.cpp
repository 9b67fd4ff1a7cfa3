/*
 * Tests the shared settings store, where registered defaults answer beneath values loaded from a
 * JSON file. Typed readers convert between text, numbers and flags, and reset forgets the file's
 * values so the defaults answer again. A missing file loads as success. Broken JSON, out-of-range
 * numbers, files over kMaxFileBytes and paths that are no regular file all make loadFile return
 * false with a message, leaving earlier values unchanged. Device facts are read through settings
 * keys that have built-in defaults.
 */
#include "platform/foundation/Device.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Settings.h"
#include "support/PlatformTest.h"
#include "support/StoredFileStandIns.h"

using namespace platform;

class SettingsTest : public testsupport::PlatformTest {
protected:
    Settings& settings = Settings::shared();
};

TEST_F(SettingsTest, FileOverridesDefaultsAndResetForgetsIt) {
    // These registered values are the fallback; the file below overrides service.web_api but
    // leaves service.timeout at its default.
    settings.registerDefaults({{"service.web_api", "http://default.invalid"}, {"service.timeout", 30}});
    auto file = dataRoot / "settings.json";
    ASSERT_TRUE(writeFileAtomically(file, R"({"service.web_api": "http://127.0.0.1:8080", "feature.on": "YES"})"));
    std::string error;
    ASSERT_TRUE(settings.loadFile(file, &error)) << error;

    EXPECT_EQ(settings.string("service.web_api"), "http://127.0.0.1:8080");
    EXPECT_EQ(settings.number("service.timeout"), 30);
    // A number also reads as text, so 30 becomes "30".
    EXPECT_EQ(settings.string("service.timeout"), "30");
    // The text "YES" reads as a true flag.
    EXPECT_TRUE(settings.flag("feature.on"));
    EXPECT_EQ(settings.string("unknown"), "");
    // An unknown key gives an empty string from string() but no value from value(), so callers can
    // tell an absent key from an empty one.
    EXPECT_FALSE(settings.value("unknown").has_value());

    settings.reset();
    EXPECT_EQ(settings.string("service.web_api"), "http://default.invalid");
}

TEST_F(SettingsTest, MissingFileIsNoErrorAndBrokenFilesKeepTheValues) {
    settings.set("app.key", "secret-value-123");
    // A file that does not exist loads successfully and changes nothing.
    EXPECT_TRUE(settings.loadFile(dataRoot / "absent.json"));

    auto file = dataRoot / "settings.json";
    // Three broken inputs: JSON cut off after a comma, an array in place of an object, and bare
    // text equal to the stored value. The last one makes the message check catch any quoting of
    // the file's content.
    for (const char* content : {R"({"app.key": "other", )", "[\"app.key\"]", "secret-value-123"}) {
        ASSERT_TRUE(writeFileAtomically(file, content));
        std::string error;
        EXPECT_FALSE(settings.loadFile(file, &error)) << content;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find("secret-value"), std::string::npos) << "the message must not quote the file";
        EXPECT_EQ(settings.string("app.key"), "secret-value-123");
    }
}

TEST_F(SettingsTest, AFileOverItsLimitIsRefusedAndTheValuesStay) {
    settings.set("app.key", "kept");
    auto file = dataRoot / "settings.json";
    // A valid settings file, one value of it long enough to pass the limit.
    const std::string padding(Settings::kMaxFileBytes, 'x');
    // The padding alone is kMaxFileBytes long, so the whole file passes the limit by the length of
    // the JSON around it.
    ASSERT_TRUE(writeFileAtomically(file, R"({"app.key": "other", "pad": ")" + padding + R"("})"));
    std::string error;
    EXPECT_FALSE(settings.loadFile(file, &error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
    EXPECT_EQ(settings.string("app.key"), "kept");
    // Nothing from the refused file is merged, not even a key that was absent before.
    EXPECT_EQ(settings.string("pad"), "");
}

// The largest settings file the bound lets through, a byte under it and
// exactly at it, is read whole.
TEST_F(SettingsTest, AFileAsLargeAsItsLimitIsReadWhole) {
    auto file = dataRoot / "settings.json";
    const std::string head = R"({"app.key": "other", "pad": ")";
    const std::string tail = R"("})";
    // The head is 29 bytes and the tail 2, so for each size the padding is size minus 31 and the
    // file is exactly that size.
    for (std::size_t size : {Settings::kMaxFileBytes - 1, Settings::kMaxFileBytes}) {
        SCOPED_TRACE(size);
        // Reset at the start of each pass, so a pass cannot succeed on values left by the one
        // before.
        settings.reset();
        const std::string padding(size - head.size() - tail.size(), 'x');
        ASSERT_TRUE(writeFileAtomically(file, head + padding + tail));
        // This confirms the written file really sits at the boundary being tested.
        ASSERT_EQ(std::filesystem::file_size(file), size);
        std::string error;
        EXPECT_TRUE(settings.loadFile(file, &error)) << error;
        EXPECT_EQ(settings.string("app.key"), "other");
        EXPECT_EQ(settings.string("pad"), padding);
    }
}

TEST_F(SettingsTest, NumberOutOfRangeIsAnErrorThatKeepsTheValues) {
    settings.set("app.key", "kept");
    auto file = dataRoot / "settings.json";
    // Both numbers exceed the range of a double. The second file also holds a good app.key, to
    // show that the whole file is rejected.
    for (const char* content : {R"({"a": 1e999})", R"({"app.key": "other", "b": -1e400})"}) {
        ASSERT_TRUE(writeFileAtomically(file, content));
        std::string error;
        EXPECT_FALSE(settings.loadFile(file, &error)) << content;
        EXPECT_NE(error.find("out of range"), std::string::npos) << error;
        EXPECT_EQ(settings.string("app.key"), "kept");
    }
}

TEST_F(SettingsTest, DeeplyNestedValueIsLeftOutAndTheOtherKeysLoad) {
    // 200000 opening brackets followed by as many closing ones, a nesting depth far beyond
    // ordinary JSON.
    std::string deep(200000, '[');
    deep += std::string(200000, ']');
    auto file = dataRoot / "settings.json";
    ASSERT_TRUE(writeFileAtomically(file, R"({"app.key": "loaded", "deep": )" + deep + "}"));
    std::string error;
    ASSERT_TRUE(settings.loadFile(file, &error)) << error;
    EXPECT_EQ(settings.string("app.key"), "loaded");
    // The deep key exists as some value but does not read as text; the rest of the file still
    // loads.
    EXPECT_EQ(settings.string("deep"), "");
    EXPECT_TRUE(settings.value("deep").has_value());
}

TEST_F(SettingsTest, DeviceFactsAreSettingsWithDefaults) {
    // With nothing set, Device answers with these built-in defaults.
    EXPECT_EQ(Device::screenHeight(), 568);
    EXPECT_EQ(Device::language(), "zh-Hans");
    EXPECT_EQ(Device::rawNetworkType(), 5);
    EXPECT_EQ(Device::model(), "iPhone6,1");
    EXPECT_EQ(Device::systemVersion(), "7.1");
    EXPECT_EQ(Device::bundleIdentifier(), "com.zorvek.Zorvek");
    EXPECT_EQ(Device::appVersion(), "1.0");

    // Setting device.* keys changes what Device returns at once, so these facts are read from
    // settings on each call.
    settings.set("device.screen_height", 480);
    settings.set("device.network_type", 0);
    settings.set("device.language", "en");
    EXPECT_EQ(Device::screenHeight(), 480);
    EXPECT_EQ(Device::rawNetworkType(), 0);
    EXPECT_EQ(Device::language(), "en");
}

// The settings file is the user's own, read at start: a FIFO in its place
// would stop the program before its first step, a file of 500 MB would be
// read whole. Neither is read; each is said and left where it is.
TEST_F(SettingsTest, AFileThatIsNoRegularFileOrTooLongIsSaidNeverWaitedOn) {
    settings.set("app.key", "kept");
    const auto file = dataRoot / "settings.json";
    for (auto kind : testsupport::storedFileStandIns()) {
        SCOPED_TRACE(testsupport::describe(kind));
        ASSERT_TRUE(testsupport::placeStandIn(file, kind));
        std::string error;
        bool loaded = true;
        EXPECT_TRUE(testsupport::returnsWithoutWaitingOn(file, [&] { loaded = settings.loadFile(file, &error); }));
        EXPECT_FALSE(loaded);
        // The sparse 500 MB kind fails the size bound; every other kind fails as not a regular
        // file.
        EXPECT_NE(error.find(kind != testsupport::StoredFileStandIn::Sparse500MB ? "not a regular file" : "larger than"),
                  std::string::npos)
            << error;
        EXPECT_FALSE(testsupport::standInGone(file, kind)) << "the user's file is theirs to move";
        EXPECT_EQ(settings.string("app.key"), "kept");
    }
    // After every kind, nothing outside the data root may have changed.
    EXPECT_TRUE(testsupport::nothingOutsideTouched());
}
