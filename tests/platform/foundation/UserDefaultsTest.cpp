#include <filesystem>
#include <fstream>

#include "platform/foundation/Device.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/ProcessExit.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "support/PlatformTest.h"
#include "support/StoredFileStandIns.h"

using namespace platform;
namespace fs = std::filesystem;

class UserDefaultsTest : public testsupport::PlatformTest {
protected:
    UserDefaults& defaults = UserDefaults::standard();
};

TEST_F(UserDefaultsTest, FileLivesUnderTheDataRootNamedByTheBundle) {
    EXPECT_EQ(defaults.filePath(), dataRoot / "Library" / "Preferences" / "com.zorvek.Zorvek.json");
}

TEST_F(UserDefaultsTest, ValuesSetButNeverSynchronizedAreWrittenWhenTheProcessEnds) {
    defaults.setObject("uid", "u-17");
    ASSERT_TRUE(defaults.synchronize());
    defaults.setObject("volume", 7);
    defaults.removeObject("uid");
    // The program ends through the platform's exit, which skips destructors.
    EXPECT_EXIT(platform::endProcess(0), ::testing::ExitedWithCode(0), "");

    auto stored = nlohmann::json::parse(readFile(defaults.filePath()).value_or("{}"), nullptr, false);
    EXPECT_EQ(stored, nlohmann::json({{"volume", 7}}));
    defaults.reload();
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    EXPECT_EQ(defaults.integerForKey("volume"), 7);
}

TEST_F(UserDefaultsTest, SynchronizedValuesSurviveTheNextLaunchAndOthersDoNot) {
    defaults.setObject("uid", "u-17");
    defaults.setObject("volume", 0.5);
    defaults.setObject("history", {1, 2, 3});
    ASSERT_TRUE(defaults.synchronize());
    defaults.setObject("unsaved", true);

    defaults.reload();
    EXPECT_EQ(defaults.stringForKey("uid"), "u-17");
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("volume"), 0.5);
    EXPECT_EQ(defaults.objectForKey("history"), nlohmann::json({1, 2, 3}));
    EXPECT_FALSE(defaults.hasKey("unsaved"));

    // The write leaves the file alone beside no temporary files.
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(defaults.filePath().parent_path())) files.push_back(e.path());
    EXPECT_EQ(files, std::vector<fs::path>{defaults.filePath()});
    EXPECT_TRUE(nlohmann::json::parse(*readFile(defaults.filePath())).is_object());
}

TEST_F(UserDefaultsTest, RemovingAndStoringNullForgetTheKey) {
    defaults.setObject("a", 1);
    defaults.setObject("b", 2);
    defaults.removeObject("a");
    defaults.setObject("b", nullptr);
    EXPECT_FALSE(defaults.hasKey("a"));
    EXPECT_FALSE(defaults.objectForKey("b").has_value());
}

TEST_F(UserDefaultsTest, CorruptFileGivesNoValuesAndIsReplacedOnlyBySynchronize) {
    ASSERT_TRUE(writeFileAtomically(defaults.filePath(), "{\"uid\": \"u-1\", trunc"));
    defaults.reload();
    EXPECT_FALSE(defaults.hasKey("uid"));
    defaults.setObject("uid", "u-2");
    EXPECT_EQ(*readFile(defaults.filePath()), "{\"uid\": \"u-1\", trunc");  // untouched so far

    ASSERT_TRUE(defaults.synchronize());
    defaults.reload();
    EXPECT_EQ(defaults.stringForKey("uid"), "u-2");
}

// Every key of a file that cannot be read may still be recovered by hand: the
// file that replaces it never takes its place on disk.
TEST_F(UserDefaultsTest, ADamagedFileIsKeptBesideTheNewOneAndLogged) {
    const fs::path damaged = defaults.filePath().string() + ".damaged";
    const fs::path second = defaults.filePath().string() + ".damaged-2";
    for (const auto& [content, keptAs] : {std::pair{"{\"uid\": \"u-1\", trunc", damaged}, std::pair{"", second}}) {
        ASSERT_TRUE(writeFileAtomically(defaults.filePath(), content));
        defaults.reload();
        defaults.setObject("uid", "u-2");
        testing::internal::CaptureStderr();
        ASSERT_TRUE(defaults.synchronize());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(readFile(keptAs), content) << "the damaged file is kept";
        EXPECT_NE(log.find(keptAs.filename().string()), std::string::npos) << log;
        defaults.reload();
        EXPECT_EQ(defaults.stringForKey("uid"), "u-2") << "the new file is used";
    }
    EXPECT_EQ(readFile(damaged), "{\"uid\": \"u-1\", trunc") << "an earlier damaged file is not replaced";
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_FALSE(fs::exists(defaults.filePath().string() + ".damaged-3")) << "a sound file is not set aside";
}

// The preferences cannot be written (here their folder is a file, which holds
// even for root): the failure is logged with the file and the system's cause,
// never with a value, and the change stays in force and unsaved.
TEST_F(UserDefaultsTest, AWriteThatFailsIsLoggedWithItsCauseAndNoValue) {
    const auto folder = defaults.filePath().parent_path();
    fs::remove_all(folder);
    ASSERT_TRUE(writeFileAtomically(folder, "not a folder"));
    defaults.setObject("token", "secret-value-17");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(defaults.synchronize());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(defaults.filePath().string()), std::string::npos) << log;
    EXPECT_NE(log.find("Not a directory"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret-value-17"), std::string::npos) << log;
    EXPECT_TRUE(defaults.hasUnsavedChanges());
    EXPECT_EQ(defaults.stringForKey("token"), "secret-value-17");
    fs::remove(folder);
}

TEST_F(UserDefaultsTest, DeeplyNestedStoredValueIsLeftOutAndSynchronizeStillWrites) {
    std::string deep(200000, '[');
    deep += std::string(200000, ']');
    ASSERT_TRUE(writeFileAtomically(defaults.filePath(), R"({"uid": "u-1", "deep": )" + deep + "}"));
    defaults.reload();
    EXPECT_EQ(defaults.stringForKey("uid"), "u-1");
    EXPECT_TRUE(defaults.objectForKey("deep").has_value());
    defaults.setObject("other", 3);
    ASSERT_TRUE(defaults.synchronize());
    defaults.reload();
    EXPECT_EQ(defaults.stringForKey("uid"), "u-1");
    EXPECT_EQ(defaults.integerForKey("other"), 3);
}

TEST_F(UserDefaultsTest, FileHoldingSomethingOtherThanAnObjectGivesNoValues) {
    for (const char* content : {"[1,2]", "", "\"text\"", "null"}) {
        ASSERT_TRUE(writeFileAtomically(defaults.filePath(), content));
        defaults.reload();
        EXPECT_FALSE(defaults.hasKey("0")) << content;
        EXPECT_EQ(defaults.integerForKey("x", 9), 9) << content;
    }
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerForUnsetKeysButAreNotSaved) {
    defaults.registerDefaults({{"autoPlay", true}, {"quality", 2}});
    defaults.setObject("quality", 3);
    EXPECT_TRUE(defaults.boolForKey("autoPlay"));
    EXPECT_EQ(defaults.integerForKey("quality"), 3);
    ASSERT_TRUE(defaults.synchronize());
    auto saved = nlohmann::json::parse(*readFile(defaults.filePath()));
    EXPECT_FALSE(saved.contains("autoPlay"));
    EXPECT_FALSE(saved.contains("AppleLanguages"));
    defaults.removeObject("quality");
    EXPECT_EQ(defaults.integerForKey("quality"), 2);
}

TEST_F(UserDefaultsTest, TypedReadersConvertBetweenKinds) {
    defaults.setObject("int", 42);
    defaults.setObject("real", 2.5);
    defaults.setObject("whole", 3.0);
    defaults.setObject("intText", " 17 ");
    defaults.setObject("realText", "0.25");
    defaults.setObject("word", "hello");
    defaults.setObject("yes", "YES");
    defaults.setObject("true", "true");
    defaults.setObject("one", "1");
    defaults.setObject("no", "NO");
    defaults.setObject("flag", true);
    defaults.setObject("list", {1});

    EXPECT_EQ(defaults.stringForKey("int"), "42");
    EXPECT_EQ(defaults.stringForKey("real"), "2.5");
    EXPECT_EQ(defaults.stringForKey("whole"), "3");
    EXPECT_EQ(defaults.stringForKey("list", "fb"), "fb");
    EXPECT_EQ(defaults.stringForKey("missing", "fb"), "fb");

    EXPECT_EQ(defaults.integerForKey("intText"), 17);
    EXPECT_EQ(defaults.integerForKey("real"), 2);
    EXPECT_EQ(defaults.integerForKey("word", -1), -1);
    EXPECT_EQ(defaults.integerForKey("flag"), 1);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("realText"), 0.25);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("int"), 42);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("word", 7.5), 7.5);

    for (const char* key : {"yes", "true", "one", "flag", "int"}) EXPECT_TRUE(defaults.boolForKey(key)) << key;
    for (const char* key : {"no"}) EXPECT_FALSE(defaults.boolForKey(key, true)) << key;
    EXPECT_TRUE(defaults.boolForKey("word", true));
    EXPECT_FALSE(defaults.boolForKey("missing"));
}

TEST_F(UserDefaultsTest, PreferredLanguagesFollowTheDeviceAtEachLaunch) {
    EXPECT_EQ(defaults.objectForKey("AppleLanguages"), nlohmann::json::array({"zh-Hans"}));
    Settings::shared().set("device.language", "en");
    defaults.reload();
    EXPECT_EQ(defaults.objectForKey("AppleLanguages")->at(0), "en");
}

// A preferences file of 500 MB (sparse) was read whole at start, and a FIFO
// in its place stopped the program before its first step. Neither is read:
// each is set aside at once, said, and the program starts without it.
TEST_F(UserDefaultsTest, AFileNotAsThisProgramWritesItIsSetAsideUnreadAtStart) {
    const fs::path path = defaults.filePath();
    for (auto kind : testsupport::storedFileStandIns()) {
        SCOPED_TRACE(testsupport::describe(kind));
        ASSERT_TRUE(testsupport::placeStandIn(path, kind));
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(testsupport::returnsWithoutWaitingOn(path, [&] { defaults.reload(); }));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(defaults.hasKey("uid"));
        EXPECT_TRUE(testsupport::standInGone(path, kind)) << "the file is where it was";
        const auto aside = testsupport::setAsideBeside(path);
        EXPECT_EQ(aside.size(), 1u);
        EXPECT_NE(said.find("preferences file"), std::string::npos) << said;
        // What this run keeps is written and read back as ever.
        defaults.setObject("uid", "u-2");
        ASSERT_TRUE(defaults.synchronize());
        defaults.reload();
        EXPECT_EQ(defaults.stringForKey("uid"), "u-2");
        defaults.removeObject("uid");
        ASSERT_TRUE(defaults.synchronize());
        for (const auto& file : aside) fs::remove(file);
    }
    EXPECT_TRUE(testsupport::nothingOutsideTouched()) << "only the name inside the data root is set aside";
}

// People keep their dotfiles elsewhere and link them in: the preferences
// behind such a link are the user's, read as they are and written back
// through the link, which stays.
TEST_F(UserDefaultsTest, APreferencesFileThatIsALinkToARegularFileIsReadAndWrittenThrough) {
    defaults.setObject("uid", "u-1");
    ASSERT_TRUE(defaults.synchronize());
    const fs::path path = defaults.filePath();
    const auto target = testsupport::linkToOutside(path);
    ASSERT_FALSE(target.empty());
    defaults.reload();
    EXPECT_EQ(defaults.stringForKey("uid"), "u-1") << "the user's values were lost";
    EXPECT_TRUE(testsupport::setAsideBeside(path).empty());
    defaults.setObject("uid", "u-2");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_TRUE(fs::is_symlink(path));
    defaults.reload();
    EXPECT_EQ(defaults.stringForKey("uid"), "u-2");
    EXPECT_NE(platform::readFile(target)->find("u-2"), std::string::npos) << "written beside the link, not through it";
}

// The file's read bound holds because the program never writes past it: a
// value longer than its own bound (a text a service sent whole) is not kept,
// and a file that would pass the file's bound is not written.
TEST_F(UserDefaultsTest, WritesStayWithinTheBoundTheFileIsReadWith) {
    defaults.setObject("kept", "short");
    defaults.setObject("kept", std::string(UserDefaults::kMaxValueBytes, 'v'));
    EXPECT_EQ(defaults.stringForKey("kept"), "short") << "a value past its bound replaced the kept one";
    defaults.setObject("fits", std::string(UserDefaults::kMaxValueBytes - 2, 'v'));  // its JSON text has quotes
    EXPECT_TRUE(defaults.hasKey("fits"));
    ASSERT_TRUE(defaults.synchronize());

    // Values each within their bound, together past the file's.
    for (std::size_t i = 0; i * (UserDefaults::kMaxValueBytes / 2) <= UserDefaults::kMaxFileBytes; ++i)
        defaults.setObject("part" + std::to_string(i), std::string(UserDefaults::kMaxValueBytes / 2, 'p'));
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_TRUE(defaults.hasUnsavedChanges());
    EXPECT_LE(fs::file_size(defaults.filePath()), UserDefaults::kMaxFileBytes);
    defaults.reload();
    EXPECT_EQ(defaults.stringForKey("kept"), "short");
    EXPECT_FALSE(defaults.hasKey("part0"));
}

// The largest file the defaults write (values added until one more would
// take the file past its bound) is read back whole at the next launch.
TEST_F(UserDefaultsTest, TheLargestFileTheDefaultsWriteIsReadBackWhole) {
    const std::string value(UserDefaults::kMaxValueBytes - 2, 'v');
    std::size_t written = 0;
    for (;; ++written) {
        defaults.setObject("part" + std::to_string(written), value);
        if (!defaults.synchronize()) break;
    }
    ASSERT_GT(written, 10u);
    defaults.removeObject("part" + std::to_string(written));
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_GT(fs::file_size(defaults.filePath()), UserDefaults::kMaxFileBytes - UserDefaults::kMaxValueBytes - 64);
    defaults.reload();
    for (std::size_t i = 0; i < written; ++i) EXPECT_EQ(defaults.stringForKey("part" + std::to_string(i)), value) << i;
    EXPECT_FALSE(defaults.hasKey("part" + std::to_string(written)));
}
