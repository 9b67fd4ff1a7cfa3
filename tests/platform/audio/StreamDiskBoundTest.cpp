#include <gtest/gtest.h>

#include <gst/gst.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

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

// The wait for a stream's bytes to reach the limit: 48 MB through the stand-in.
const auto kUpToTheLimit =
    testsupport::realTimeBound(std::chrono::duration<double>(testsupport::kLargeWorkWaitSeconds));

// A song larger than a song may be (a WAV whose header claims 4 GB) is
// refused with its own error, having held no more than a song's limit on the
// disk, and its transfer ends, whether it announces its length or not. One
// sent with a length of 1.5 GB is refused for what it announces; one without
// a length (chunked), for what its source has read once that passes the limit.
TEST_F(StreamDiskBoundTest, ASongLargerThanTheLimitIsRefusedWithOrWithoutALength) {
    struct Case {
        const char* what;
        standin::Failure failure;
    };
    const Case cases[] = {
        {"announcing 1.5 GB", standin::Failure::OversizedSong},
        {"without a length", standin::Failure::EndlessSong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        standin::StandinServer server;
        server.fail("/audio/huge.wav", c.failure);
        GstStreamingPlayer stream(server.url("audio/huge.wav"), GstRuntime::Output::Null);
        audiotest::StreamRecorder recorder(stream);
        stream.play();
        std::int64_t most = 0;
        const auto deadline = std::chrono::steady_clock::now() + kUpToTheLimit;
        bool refused = false;
        while (!(refused = recorder.waitFor(StreamStatus::Error, std::chrono::milliseconds(2))) &&
               std::chrono::steady_clock::now() < deadline)
            most = std::max(most, streamBufferDiskUse());
        ASSERT_TRUE(refused);
        EXPECT_LE(most, platform::kMaxSongFileBytes);
        ASSERT_TRUE(stream.error());
        EXPECT_EQ(stream.error()->code, platform::kStreamTooLargeErrorCode);
        EXPECT_EQ(stream.status(), StreamStatus::Error);
        EXPECT_LE(streamBufferDiskUse(), platform::kMaxSongFileBytes);
        // The stream hangs up: nothing more is fetched.
        EXPECT_TRUE(server.waitUntilNoSongIsSent(kUpToTheLimit));
        const auto sent = server.songBytesSent();
        EXPECT_LT(sent, std::size_t(platform::kMaxSongFileBytes) + 16u * 1024 * 1024);
    }
}

// A song that announces less than it sends (8 MB announced, silence sent
// on past it for as long as the client reads) is kept on the disk within
// the limit while it plays: what it announced arrives, nothing past it.
TEST_F(StreamDiskBoundTest, ASongSendingMoreThanItAnnouncesKeepsItsDiskUseWithinTheLimit) {
    const auto announced = std::int64_t(standin::kUnderstatedSongBytes);
    // The buffer file is written through a stdio buffer: its last bytes may stay there.
    const std::int64_t slack = 64 * 1024;
    standin::StandinServer server;
    server.fail("/audio/understated.wav", standin::Failure::UnderstatedSong);
    GstStreamingPlayer stream(server.url("audio/understated.wav"), GstRuntime::Output::Null);
    audiotest::StreamRecorder recorder(stream);
    stream.play();
    std::int64_t most = 0;
    const auto deadline = std::chrono::steady_clock::now() + kUpToTheLimit;
    // Until what it announced is on the disk, or the stream fails.
    while (most < announced - slack && !recorder.waitFor(StreamStatus::Error, std::chrono::milliseconds(2)) &&
           std::chrono::steady_clock::now() < deadline)
        most = std::max(most, streamBufferDiskUse());
    EXPECT_GE(most, announced - slack);
    EXPECT_LE(most, platform::kMaxSongFileBytes);
    EXPECT_LE(most, announced + slack) << "nothing past what it announced is kept";
    EXPECT_NE(stream.status(), StreamStatus::Error);
}

// A refused stream is over for good: buffering reports that come after the
// refusal (GStreamer's queue still reporting as it empties) neither fetch
// it again, nor change what it said, nor say anything new.
TEST_F(StreamDiskBoundTest, BufferingReportsAfterARefusalChangeNothing) {
    standin::StandinServer server;
    server.fail("/audio/huge.wav", standin::Failure::OversizedSong);
    GstStreamingPlayer stream(server.url("audio/huge.wav"), GstRuntime::Output::Null);
    std::mutex mutex;
    std::vector<int> statesAsked;
    stream.setStateRequestObserver([&](GstStreamingPlayer::StateRequest request) {
        std::lock_guard guard(mutex);
        statesAsked.push_back(request.state);
    });
    audiotest::StreamRecorder recorder(stream);
    stream.play();
    ASSERT_TRUE(recorder.waitFor(StreamStatus::Error, kUpToTheLimit));
    ASSERT_TRUE(stream.error());
    ASSERT_EQ(stream.error()->code, platform::kStreamTooLargeErrorCode);
    const auto statuses = recorder.statuses();
    const auto ratios = recorder.ratios();
    const double ratio = stream.bufferingRatio();
    const auto asked = [&] {
        std::lock_guard guard(mutex);
        return statesAsked;
    }();

    for (int percent : {10, 100, 0}) {
        SCOPED_TRACE(percent);
        GstMessage* report = gst_message_new_buffering(nullptr, percent);
        stream.handleBusMessage(report);
        gst_message_unref(report);
        EXPECT_EQ(stream.status(), StreamStatus::Error);
        ASSERT_TRUE(stream.error());
        EXPECT_EQ(stream.error()->code, platform::kStreamTooLargeErrorCode);
        EXPECT_EQ(stream.bufferingRatio(), ratio);
    }
    EXPECT_EQ(recorder.statuses(), statuses);
    EXPECT_EQ(recorder.ratios(), ratios);
    std::lock_guard guard(mutex);
    EXPECT_EQ(statesAsked, asked) << "no state is asked of the pipeline again";
}

}  // namespace
