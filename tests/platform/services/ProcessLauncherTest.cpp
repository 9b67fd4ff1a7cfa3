#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <iterator>
#include <optional>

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

// The started program reads nothing from the program's own input: its input
// is /dev/null, and the descriptor opened for it is not left to it as well.
TEST_F(ProcessLauncherTest, AStartedProgramHoldsNoSecondDescriptorOfItsEmptyInput) {
    // What this process itself leaves open to a started program (its
    // descriptors of /dev/null past the standard ones, without close-on-exec).
    int inherited = 0;
    {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
            const int descriptor = std::stoi(entry.path().filename().string());
            if (descriptor > 2 && std::filesystem::read_symlink(entry.path(), ec) == "/dev/null" &&
                (::fcntl(descriptor, F_GETFD) & FD_CLOEXEC) == 0)
                ++inherited;
        }
    }
    // sleep opens nothing of its own; its time names it among the processes.
    const std::string time = "1000." + std::to_string(::getpid());
    ASSERT_TRUE(platform::ProcessLauncher::spawnDetached("/bin/sleep", {time}));
    const std::string wanted = std::string("sleep") + '\0' + time + '\0';
    std::optional<std::filesystem::path> started;
    EXPECT_TRUE(pumpUntil([&] {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            std::ifstream cmdline(entry.path() / "cmdline");
            const std::string line((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
            if (line == wanted) started = entry.path();
        }
        return started.has_value();
    }));
    ASSERT_TRUE(started);
    int input = 0, others = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(*started / "fd", ec)) {
        if (std::filesystem::read_symlink(entry.path(), ec) != "/dev/null") continue;
        (entry.path().filename() == "0" ? input : others) += 1;
    }
    ::kill(std::stoi(started->filename().string()), SIGKILL);
    EXPECT_EQ(input, 1) << "the input is /dev/null";
    EXPECT_EQ(others, inherited) << "a second descriptor of /dev/null was left to the started program";
}
