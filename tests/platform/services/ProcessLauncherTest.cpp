#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/DataRootPrivacy.h"
#include "platform/services/ProcessLauncher.h"
#include "support/PlatformTest.h"

namespace {

class ProcessLauncherTest : public testsupport::PlatformTest {};

}  // namespace

// The program keeps its own files private; a browser it starts for an
// address makes the user's files with the user's own mask.
TEST_F(ProcessLauncherTest, AStartedProgramGetsTheUsersMaskNotTheProgramsOwn) {
    const mode_t usual = ::umask(022);
    platform::DataRootPrivacy::makeNewFilesPrivate();
    const auto told = dataRoot / "mask";
    const auto partial = dataRoot / "mask.tmp";
    ASSERT_TRUE(platform::ProcessLauncher::spawnDetached(
        "/bin/sh", {"-c", "umask > \"$0\" && mv \"$0\" \"$1\"", partial.string(), told.string()}));
    EXPECT_TRUE(pumpUntil([&] { return std::filesystem::exists(told); }));
    std::string mask;
    std::ifstream(told) >> mask;
    EXPECT_EQ(mask, "0022");
    EXPECT_FALSE(platform::ProcessLauncher::spawnDetached(dataRoot / "no-such-program", {}));
    ::umask(usual);
}
