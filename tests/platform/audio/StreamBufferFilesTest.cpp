#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/audio/GstStreamingPlayer.h"
#include "platform/audio/StreamBufferFiles.h"
#include "platform/audio/StreamRecorder.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/ProcessExit.h"
#include "standin/MusicService.h"
#include "standin/StandinServer.h"
#include "support/PlatformTest.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using platform::GstRuntime;
using platform::GstStreamingPlayer;
using platform::StreamBufferFiles;
using platform::StreamStatus;

// What the child is told, through its environment.
constexpr const char* kChildUrl = "ZORVEK_TEST_STREAM_URL";
constexpr const char* kChildEnd = "ZORVEK_TEST_STREAM_END";  // "finish", "kill" or "scan" (GStreamer's plugins only)
constexpr int kChildFailed = 3;
// A fresh process starting a real media pipeline, on a loaded machine.
const auto kChildWait = testsupport::realTimeBound(std::chrono::duration<double>(testsupport::kLargeWorkWaitSeconds));

std::vector<fs::path> filesUnder(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (!it->is_directory()) files.push_back(it->path());
    return files;
}

std::string listed(const std::vector<fs::path>& files) {
    std::string text;
    for (const auto& f : files) text += f.string() + " ";
    return text;
}

// The desktop's cache folder is read once per process by GLib, so a fresh
// one takes a process of its own: this test program again, running only
// the child below with the environment given.
int runChild(const std::vector<std::pair<std::string, std::string>>& environment, const fs::path& output) {
    // The names given replace the test program's own: the child reads the first.
    auto given = [&](const std::string& entry) {
        for (const auto& [name, value] : environment)
            if (entry.rfind(name + "=", 0) == 0) return true;
        return false;
    };
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e)
        if (!given(*e)) entries.emplace_back(*e);
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=StreamBufferChild.*";
    std::vector<char*> argv{program.data(), filter.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    // A child that hangs is a failure, not a test program that never ends;
    // a child's own waits end well before.
    const auto deadline = std::chrono::steady_clock::now() + 3 * kChildWait;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

using StreamBufferFilesTest = testsupport::PlatformTest;

// A streamed song, played by a fresh process whose desktop cache folder is
// new: nothing of the stream lands there, the data root keeps no buffer
// file once the song has ended or the process was killed mid-song, and a
// buffer file an earlier kill left is gone once the next process streams.
TEST_F(StreamBufferFilesTest, AStreamedSongLeavesNoFileOutsideTheDataRootNorAfterItsEnd) {
    standin::StandinServer server;
    server.music().addSong("song", standin::MusicService::makeWav(1.0, 16000));
    // GStreamer's list of its plugins, which the desktop's programs share,
    // kept out of the desktop's cache folder the test looks at. A process
    // of its own lists them once, so the children below find them listed
    // instead of each scanning every plugin afresh.
    const fs::path registry = dataRoot / "registry.bin";
    ASSERT_EQ(runChild({{kChildEnd, "scan"}, {"GST_REGISTRY_1_0", registry.string()}}, dataRoot / "scan.log"), 0);
    for (const char* end : {"finish", "kill"}) {
        SCOPED_TRACE(end);
        const fs::path run = dataRoot / end;
        const fs::path home = run / "home", cache = run / "desktop-cache", runtime = run / "runtime";
        for (const auto& folder : {home, cache, runtime}) fs::create_directories(folder);
        fs::permissions(runtime, fs::perms::owner_all);
        // What a killed earlier run left.
        fs::create_directories(home / "tmp" / "streams");
        const fs::path leftover = home / "tmp" / "streams" / "buffer-Kil1ed";
        std::ofstream(leftover) << "an earlier run's stream";

        int result = runChild({{kChildUrl, server.music().audioUrl("song.wav")},
                               {kChildEnd, end},
                               {"ZORVEK_HOME", home.string()},
                               {"XDG_CACHE_HOME", cache.string()},
                               // A desktop session has one; the desktop's settings service keeps its flag there.
                               {"XDG_RUNTIME_DIR", runtime.string()},
                               {"GST_REGISTRY_1_0", registry.string()}},
                              run / "child.log");
        std::ifstream log(run / "child.log");
        std::string childOutput((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        ASSERT_EQ(result, std::string(end) == "kill" ? 128 + SIGKILL : 0) << childOutput;

        EXPECT_EQ(filesUnder(cache), std::vector<fs::path>{}) << listed(filesUnder(cache));
        EXPECT_EQ(filesUnder(home / "tmp" / "streams"), std::vector<fs::path>{})
            << listed(filesUnder(home / "tmp" / "streams"));
        EXPECT_FALSE(fs::exists(leftover));
        EXPECT_GE(server.requestCount("/audio/song.wav"), 1u);
    }
}

// Only the stream folder's own files go: the rest of the data root's
// temporary folder (a download's part file) is someone else's.
TEST_F(StreamBufferFilesTest, ClearingLeftoversTakesOnlyBufferFiles) {
    const fs::path folder = StreamBufferFiles::folder();
    EXPECT_EQ(folder, platform::Directories::standard().temporary() / "streams");
    for (const char* name : {"buffer-AAAAAA", "buffer-b1c2d3"}) std::ofstream(folder / name) << "x";
    std::ofstream(folder / "notes.txt") << "x";
    std::ofstream(platform::Directories::standard().temporary() / "download-1.part") << "x";

    EXPECT_EQ(StreamBufferFiles::clearLeftovers(), 2u);
    EXPECT_FALSE(fs::exists(folder / "buffer-AAAAAA"));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_TRUE(fs::exists(platform::Directories::standard().temporary() / "download-1.part"));
    EXPECT_TRUE(StreamBufferFiles::isBufferFile(folder / "buffer-XYZ123"));
    EXPECT_FALSE(StreamBufferFiles::isBufferFile(dataRoot / "buffer-XYZ123"));
}

// The process the test above starts; skipped in an ordinary run.
TEST(StreamBufferChild, PlaysTheStreamItIsGiven) {
    const char* url = std::getenv(kChildUrl);
    const char* end = std::getenv(kChildEnd);
    if (end && std::string(end) == "scan") {
        GstRuntime::shared();  // GStreamer lists its plugins as it starts
        platform::endProcess(0);
    }
    if (!url || !end) GTEST_SKIP() << "run by StreamBufferFilesTest only";
    platform::Directories::standard().setRoot(std::getenv("ZORVEK_HOME"));
    GstStreamingPlayer stream(url, GstRuntime::Output::Null);
    audiotest::StreamRecorder recorder(stream);
    stream.play();
    // What the stream said, for the test's failure message.
    auto fail = [&](const char* waitedFor) {
        std::printf("no %s; statuses:", waitedFor);
        for (auto status : recorder.statuses()) std::printf(" %d", int(status));
        std::printf("; ratios seen %zu; position %.2f of %.2f\n", recorder.ratios().size(), stream.currentTime(),
                    stream.duration());
        std::fflush(stdout);
        platform::endProcess(kChildFailed);
    };
    if (!recorder.waitFor(StreamStatus::Playing, kChildWait)) fail("Playing");
    if (std::string(end) == "kill") ::raise(SIGKILL);
    if (!recorder.waitFor(StreamStatus::Finished, kChildWait)) fail("Finished");
    // The song has ended; the process ends as the program does, without
    // tearing anything down, and the test looks at what is left.
    platform::endProcess(0);
}

}  // namespace
