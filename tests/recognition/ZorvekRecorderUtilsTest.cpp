/*
 * Tests ZorvekRecorderUtils, which supplies device details, compression quality and recording
 * files in the documents directory. Device facts come from platform::Settings keys that each test
 * sets, and compression quality also comes from VLConfig once it is loaded, so the fixture resets
 * VLConfig around every test. The file helpers use only the last name of any path they are given
 * and stay within the documents directory. They bound a recording's size and, without blocking,
 * set aside the entries placed by testsupport::storedFileStandIns() instead of using them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "config/VLConfig.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Settings.h"
#include "recognition/ZorvekRecorderUtils.h"
#include "standin/StandinServer.h"
#include "support/AppTest.h"
#include "support/StoredFileStandIns.h"

namespace {

class ZorvekRecorderUtilsTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Cleared before and after each test so that configuration loaded by one test, as in
        // CompressQualityUsesTheConfiguration, cannot change another test's compress values.
        VLConfig::resetForTesting();
    }
    void TearDown() override {
        VLConfig::resetForTesting();
        AppTest::TearDown();
    }
    // The directory the file helpers write into; tests compare paths under it with what the
    // helpers produced.
    std::filesystem::path documents() { return platform::Directories::standard().documents(); }
};

TEST_F(ZorvekRecorderUtilsTest, PhoneTypeNamesKnownMachinesAndPassesOthersThrough) {
    const struct {
        const char* machine;
        const char* name;
    } cases[] = {
        {"iPhone5,1", "iPhone5(YD,LT)"}, {"iPhone6,1", "iPhone5s(DX)"}, {"iPad4,2", "iPad Air (Celular)"},
        {"iPod5,1", "iPod Touch 5G"},    {"x86_64", "Simulator"},       {"i386", "Simulator"},
        {"iPhone7,2", "iPhone7,2"},      {"iphone5,1", "iphone5,1"},    {"", ""},
    };
    // Known identifiers map to names and matching is case-sensitive, so "iphone5,1" is passed
    // through. Unknown or empty identifiers come back unchanged.
    for (const auto& c : cases) EXPECT_EQ(ZorvekRecorderUtils::phoneTypeForMachine(c.machine), c.name) << c.machine;

    // GetPhoneType reads the machine identifier from the "device.model" setting and maps it the
    // same way.
    platform::Settings::shared().set("device.model", "iPhone5,1");
    EXPECT_EQ(ZorvekRecorderUtils::GetPhoneType(), "iPhone5(YD,LT)");
}

TEST_F(ZorvekRecorderUtilsTest, UuidIsNewEachTimeInUpperCaseForm) {
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    const std::string a = ZorvekRecorderUtils::GetUuid();
    const std::string b = ZorvekRecorderUtils::GetUuid();
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    // Two calls must differ, so the value is made per call and not kept.
    EXPECT_NE(a, b);
}

TEST_F(ZorvekRecorderUtilsTest, CompressQualityFollowsTheNetworkType) {
    const struct {
        int type;
        int quality;
    } cases[] = {{0, 0}, {1, 2}, {2, 3}, {3, 9}, {4, 9}, {5, 9}, {-1, 9}};
    // Type 0 gives 0, and types 1 and 2 pick the second and third arguments. Every other type,
    // including 4, 5 and -1, falls back to the fourth: with (2, 3, 9), type 1 gives 2 and -1 gives
    // 9.
    for (const auto& c : cases)
        EXPECT_EQ(ZorvekRecorderUtils::compressForNetworkType(c.type, 2, 3, 9), c.quality) << c.type;
}

TEST_F(ZorvekRecorderUtilsTest, CompressQualityUsesTheConfiguration) {
    // Before the configuration is loaded, its defaults apply.
    platform::Settings::shared().set("device.network_type", 0);
    // The network type is read from "device.network_type". Before loading, these defaults give 0
    // for type 0, 10 for type 5 and 8 for type 1.
    EXPECT_EQ(ZorvekRecorderUtils::GetCompress(), 0);
    platform::Settings::shared().set("device.network_type", 5);
    EXPECT_EQ(ZorvekRecorderUtils::GetCompress(), 10);
    platform::Settings::shared().set("device.network_type", 1);
    EXPECT_EQ(ZorvekRecorderUtils::GetCompress(), 8);

    standin::StandinServer server;
    // loadConfig talks to the web API, so the API is pointed at a local server started for this
    // test.
    pointWebApiAt(server.baseUrl());
    // These three values under ios_record_conf replace the defaults once loadConfig runs.
    VLConfig::parseJsonIntoUserDefaults(
        {{"ios_record_conf", {{"speex_param_2g", 4}, {"speex_param_3g", 6}, {"speex_param_wifi", 7}}}});
    VLConfig::loadConfig();
    // After loading, type 1 reads speex_param_2g (4) and type 2 reads speex_param_3g (6). Type 3
    // and other types read speex_param_wifi (7), and type 0 stays 0.
    const struct {
        int type;
        int quality;
    } cases[] = {{0, 0}, {1, 4}, {2, 6}, {3, 7}, {5, 7}};
    for (const auto& c : cases) {
        platform::Settings::shared().set("device.network_type", c.type);
        EXPECT_EQ(ZorvekRecorderUtils::GetCompress(), c.quality) << c.type;
    }
}

TEST_F(ZorvekRecorderUtilsTest, AppVersionIsTheBundleVersion) {
    platform::Settings::shared().set("app.version", "3.2.1");
    EXPECT_EQ(ZorvekRecorderUtils::GetAppVersion(), "3.2.1");
}

TEST_F(ZorvekRecorderUtilsTest, AppendingCreatesThenGrowsTheFile) {
    const std::string chunk(1000, '\x5a');
    EXPECT_FALSE(std::filesystem::exists(documents() / "run.caf"));
    // The first append creates run.caf. The second adds its 1000 bytes after the first instead of
    // rewriting, giving 2000.
    ASSERT_TRUE(ZorvekRecorderUtils::appendDataToFileWithData(chunk, "run.caf"));
    EXPECT_EQ(platform::readFile(documents() / "run.caf"), chunk);
    ASSERT_TRUE(ZorvekRecorderUtils::appendDataToFileWithData(std::string(1000, '\x01'), "run.caf"));
    EXPECT_EQ(std::filesystem::file_size(documents() / "run.caf"), 2000u);
    // Appending nothing still leaves an (empty) file.
    ASSERT_TRUE(ZorvekRecorderUtils::appendDataToFileWithData("", "empty.caf"));
    EXPECT_EQ(std::filesystem::file_size(documents() / "empty.caf"), 0u);
}

TEST_F(ZorvekRecorderUtilsTest, FileNamesNeverLeaveTheDocumentsDirectory) {
    // Only the last name of the path is used, so "../../escape.caf" lands directly in documents()
    // and nothing is written a level up.
    ASSERT_TRUE(ZorvekRecorderUtils::appendDataToFileWithData("abc", "../../escape.caf"));
    EXPECT_TRUE(std::filesystem::exists(documents() / "escape.caf"));
    EXPECT_FALSE(std::filesystem::exists(documents().parent_path() / "escape.caf"));
    // None of these has a file name to take, so both writing and reading refuse them.
    for (std::string bad : {"", ".", "..", "dir/"}) {
        EXPECT_FALSE(ZorvekRecorderUtils::appendDataToFileWithData("x", bad)) << bad;
        EXPECT_FALSE(ZorvekRecorderUtils::ReadDataFromFile(bad)) << bad;
    }
}

TEST_F(ZorvekRecorderUtilsTest, ReadingTakesTheNameFromAnyPath) {
    ASSERT_TRUE(ZorvekRecorderUtils::appendDataToFileWithData("pcm bytes", "1400000000.500000.caf"));
    EXPECT_EQ(ZorvekRecorderUtils::ReadDataFromFile("1400000000.500000.caf"), "pcm bytes");
    // A full path into another directory still reads the file of that name here.
    const auto elsewhere = dataRoot / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    ASSERT_TRUE(platform::writeFileAtomically(elsewhere / "1400000000.500000.caf", "other bytes"));
    // The directory part is ignored: reading a path into elsewhere returns the documents copy
    // ("pcm bytes"). A name absent from documents gives no value even though that directory
    // exists.
    EXPECT_EQ(ZorvekRecorderUtils::ReadDataFromFile((elsewhere / "1400000000.500000.caf").string()), "pcm bytes");
    EXPECT_FALSE(ZorvekRecorderUtils::ReadDataFromFile((elsewhere / "missing.caf").string()));
}

// A recording is the program's own file, read back as outside input: it is
// never written past what the longest recording produces, and a file past
// that, or a FIFO in its place, is never read (nor waited on): it goes aside.
TEST_F(ZorvekRecorderUtilsTest, ARecordingIsWrittenAndReadWithinWhatRecordingProduces) {
    // Two appends of half the limit are accepted. One more byte is refused and leaves the size
    // unchanged, and a file of the size reached is still read whole.
    const std::string chunk(ZorvekRecorderUtils::kMaxRecordingBytes / 2, '\x01');
    ASSERT_TRUE(ZorvekRecorderUtils::appendDataToFileWithData(chunk, "long.caf"));
    ASSERT_TRUE(ZorvekRecorderUtils::appendDataToFileWithData(chunk, "long.caf"));
    EXPECT_FALSE(ZorvekRecorderUtils::appendDataToFileWithData("x", "long.caf"));
    EXPECT_EQ(std::filesystem::file_size(documents() / "long.caf"), 2 * chunk.size());
    EXPECT_EQ(ZorvekRecorderUtils::ReadDataFromFile("long.caf").value_or("").size(), 2 * chunk.size());

    for (auto kind : testsupport::storedFileStandIns()) {
        SCOPED_TRACE(testsupport::describe(kind));
        // Each kind is placed at the same name. The loop removes what was set aside, so the next
        // kind starts with nothing at that path.
        const auto path = documents() / "stand-in.caf";
        ASSERT_TRUE(testsupport::placeStandIn(path, kind));
        EXPECT_TRUE(testsupport::returnsWithoutWaitingOn(
            path, [] { EXPECT_FALSE(ZorvekRecorderUtils::appendDataToFileWithData("x", "stand-in.caf")); }));
        // Starts holding a value so the check below sees ReadDataFromFile's own nullopt and not a
        // variable that was never assigned.
        std::optional<std::string> read = "not asked";
        EXPECT_TRUE(testsupport::returnsWithoutWaitingOn(
            path, [&] { read = ZorvekRecorderUtils::ReadDataFromFile("stand-in.caf"); }));
        EXPECT_EQ(read, std::nullopt);
        // The entry at the name is moved out of the way, and exactly one set-aside file appears
        // beside it.
        EXPECT_TRUE(testsupport::standInGone(path, kind));
        const auto aside = testsupport::setAsideBeside(path);
        EXPECT_EQ(aside.size(), 1u);
        for (const auto& file : aside) std::filesystem::remove(file);
    }
    EXPECT_TRUE(testsupport::nothingOutsideTouched()) << "only the names inside the data root are set aside";
}

// A recording linked in from elsewhere is read and added to through the
// link; a link that leads nowhere is never followed to make a file.
TEST_F(ZorvekRecorderUtilsTest, ARecordingThatIsALinkToARegularFileIsFollowed) {
    ASSERT_TRUE(ZorvekRecorderUtils::appendDataToFileWithData("ab", "linked.caf"));
    // After this call linked.caf is a link, and target names the outside file it leads to, which
    // holds "ab".
    const auto target = testsupport::linkToOutside(documents() / "linked.caf");
    ASSERT_FALSE(target.empty());
    EXPECT_EQ(ZorvekRecorderUtils::ReadDataFromFile("linked.caf"), "ab");
    // Appending through the link adds to the outside file, and the link itself is kept rather than
    // replaced by a regular file.
    ASSERT_TRUE(ZorvekRecorderUtils::appendDataToFileWithData("cd", "linked.caf"));
    EXPECT_EQ(platform::readFile(target), "abcd");
    EXPECT_TRUE(std::filesystem::is_symlink(documents() / "linked.caf"));

    const auto nowhere = testsupport::outsideFolder() / "never-made.caf";
    std::filesystem::create_symlink(nowhere, documents() / "dangling.caf");
    // The link's target does not exist, so appending is refused and, as the next line checks, no
    // file is created there.
    EXPECT_FALSE(ZorvekRecorderUtils::appendDataToFileWithData("x", "dangling.caf"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(nowhere)));
}

}  // namespace
