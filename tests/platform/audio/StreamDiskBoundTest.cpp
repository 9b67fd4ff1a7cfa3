#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>

#include "StreamRecorder.h"
#include "platform/audio/GstStreamingPlayer.h"
#include "platform/audio/SongFileLimit.h"
#include "platform/audio/StreamBufferFiles.h"
#include "standin/StandinServer.h"
#include "support/PlatformTest.h"

namespace {

using platform::GstRuntime;
using platform::GstStreamingPlayer;
using platform::StreamStatus;

// What this process holds on the disk for streams: its nameless buffer
// files, found among its open files by the folder they were made in.
std::int64_t streamBufferDiskUse() {
    const std::string folder = platform::StreamBufferFiles::folder().string();
    std::int64_t total = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink(entry.path(), linkError).string();
        if (linkError || target.rfind(folder, 0) != 0) continue;
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) == 0) total += std::int64_t(info.st_blocks) * 512;
    }
    return total;
}

class StreamDiskBoundTest : public testsupport::PlatformTest {};

// A song that announces more than a song may be (a WAV whose header claims
// 4 GB, sent with a length of 1.5 GB) is refused with its own error, having
// held no more than a song's limit on the disk; its transfer stops. (A
// stream without a length is not kept on the disk at all: GStreamer buffers
// it in memory, within its queue's bounds.)
TEST_F(StreamDiskBoundTest, ASongAnnouncingMoreThanTheLimitIsRefused) {
    standin::StandinServer server;
    server.fail("/audio/huge.wav", standin::Failure::OversizedSong);
    GstStreamingPlayer stream(server.url("audio/huge.wav"), GstRuntime::Output::Null);
    audiotest::StreamRecorder recorder(stream);
    stream.play();
    std::int64_t most = 0;
    const auto deadline = std::chrono::steady_clock::now() + testsupport::realTimeBound(std::chrono::seconds(10));
    while (stream.status() != StreamStatus::Error && std::chrono::steady_clock::now() < deadline) {
        most = std::max(most, streamBufferDiskUse());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(recorder.waitFor(StreamStatus::Error, std::chrono::milliseconds(0)));
    EXPECT_LE(most, platform::kMaxSongFileBytes);
    ASSERT_TRUE(stream.error());
    EXPECT_EQ(stream.error()->code, platform::kStreamTooLargeErrorCode);
    EXPECT_LE(streamBufferDiskUse(), platform::kMaxSongFileBytes);
    const auto sent = server.songBytesSent();
    EXPECT_LT(sent, std::size_t(platform::kMaxSongFileBytes) + 16u * 1024 * 1024) << "nothing more is fetched";
}

}  // namespace
