/*
 * Checks how Directories::standard() lays out its folders and picks its root. With the fixture's
 * root set, each folder is a fixed path under it and exists once asked for. With the root cleared,
 * a program-specific variable wins over XDG_DATA_HOME, and XDG_DATA_HOME wins over HOME with
 * .local/share appended.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/foundation/Directories.h"
#include "support/PlatformTest.h"
#include "support/ScopedEnv.h"

using namespace platform;
namespace fs = std::filesystem;

using testsupport::ScopedEnv;

class DirectoriesTest : public testsupport::PlatformTest {
protected:
    // dirs refers to one shared instance, so a test that changes its root must put it back.
    Directories& dirs = Directories::standard();
};

TEST_F(DirectoriesTest, EveryDirectoryLivesUnderTheRootAndExistsOnFirstUse) {
    EXPECT_EQ(dirs.root(), dataRoot);
    const std::pair<fs::path, fs::path> cases[] = {
        {dirs.documents(), dataRoot / "Documents"},
        {dirs.caches(), dataRoot / "Library" / "Caches"},
        {dirs.preferences(), dataRoot / "Library" / "Preferences"},
        {dirs.temporary(), dataRoot / "tmp"},
    };
    for (const auto& [got, expected] : cases) {
        EXPECT_EQ(got, expected);
        EXPECT_TRUE(fs::is_directory(got)) << got;
    }
}

TEST_F(DirectoriesTest, WithoutAChosenRootTheEnvironmentDecides) {
    // An empty root makes each lookup fall back to the environment.
    dirs.setRoot({});
    {
        ScopedEnv home("ZORVEK_HOME", (dataRoot / "home").c_str());
        ScopedEnv xdg("XDG_DATA_HOME", (dataRoot / "xdg").c_str());
        EXPECT_EQ(dirs.root(), dataRoot / "home");
    }
    {
        ScopedEnv home("ZORVEK_HOME", nullptr);
        ScopedEnv xdg("XDG_DATA_HOME", (dataRoot / "xdg").c_str());
        // With only XDG_DATA_HOME set, the root is a program folder under it, and documents()
        // follows that root.
        EXPECT_EQ(dirs.documents(), dataRoot / "xdg" / "zorvek" / "Documents");
    }
    {
        ScopedEnv home("ZORVEK_HOME", nullptr);
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv user("HOME", (dataRoot / "user").c_str());
        EXPECT_EQ(dirs.root(), dataRoot / "user" / ".local" / "share" / "zorvek");
    }
    // The fixture's root is restored so that later tests sharing this instance see dataRoot again.
    dirs.setRoot(dataRoot);
}
