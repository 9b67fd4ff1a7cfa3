/*
 * Tests ManualCaptureSource, a capture source fed by explicit push calls that run the handler on
 * the pushing thread. Each delivery is exactly kCaptureChunkBytes (1000 here): short input is
 * zero-padded and long input is cut or split. Pushes deliver only while running. start fails if a
 * failure was primed or the source already runs, and stop is honoured from inside the handler and
 * from another thread. Chunk numbers and the start count carry across restarts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/ManualCaptureSource.h"

using platform::ManualCaptureSource;

namespace {

// Collects copies with no lock, since each push calls the handler before it returns.
struct Received {
    std::vector<std::string> chunks;
    platform::CaptureSource::ChunkHandler handler() {
        return [this](const std::uint8_t* b, std::size_t n) { chunks.emplace_back(reinterpret_cast<const char*>(b), n); };
    }
};

// Rebuilds the first 16-bit sample from its little-endian bytes.
std::int16_t firstSample(const std::string& chunk) {
    return std::int16_t(std::uint16_t(std::uint8_t(chunk[0])) | (std::uint16_t(std::uint8_t(chunk[1])) << 8));
}

}  // namespace

TEST(ManualCaptureSourceTest, DeliversWholeChunksOnlyWhileRunning) {
    ManualCaptureSource mic;
    Received got;
    // Before start a push delivers nothing and reports false.
    EXPECT_FALSE(mic.pushChunk("abc"));
    ASSERT_TRUE(mic.start(got.handler()));
    EXPECT_TRUE(mic.isRunning());
    EXPECT_TRUE(mic.pushChunk(std::string(10, 'x')));        // padded
    EXPECT_TRUE(mic.pushChunk(std::string(1500, 'y')));      // cut
    // 2500 bytes split into two full chunks and a 500-byte tail padded with zeros, so 3 are
    // delivered.
    EXPECT_EQ(mic.pushPcm(std::string(2500, 'z')), 3);       // 1000 + 1000 + 500 padded
    mic.stop();
    // After stop a push delivers no chunk and returns 0.
    EXPECT_EQ(mic.pushConstant(2), 0);
    ASSERT_EQ(got.chunks.size(), 5u);
    for (auto& c : got.chunks) EXPECT_EQ(c.size(), platform::kCaptureChunkBytes);
    EXPECT_EQ(got.chunks[0].substr(0, 10), std::string(10, 'x'));
    EXPECT_EQ(got.chunks[0][10], '\0');
    EXPECT_EQ(got.chunks[1], std::string(1000, 'y'));
    EXPECT_EQ(got.chunks[4].substr(0, 500), std::string(500, 'z'));
    EXPECT_EQ(got.chunks[4].substr(500), std::string(500, '\0'));
    EXPECT_EQ(mic.chunksDelivered(), 5);
}

TEST(ManualCaptureSourceTest, NumberedChunksCountOnAcrossCallsAndRestarts) {
    ManualCaptureSource mic;
    Received got;
    ASSERT_TRUE(mic.start(got.handler()));
    mic.pushNumbered(2);
    mic.stop();
    ASSERT_TRUE(mic.start(got.handler()));
    // The numbering continues after the restart: the first samples run 1, 2, 3 rather than
    // starting over.
    mic.pushNumbered(1);
    ASSERT_EQ(got.chunks.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(firstSample(got.chunks[i]), i + 1);
    EXPECT_EQ(mic.startCount(), 2);
}

TEST(ManualCaptureSourceTest, FailedStartAndLaterErrorsAreReported) {
    ManualCaptureSource mic;
    mic.failNextStart("no microphone");
    EXPECT_FALSE(mic.start([](auto, auto) {}));
    EXPECT_EQ(mic.lastError(), "no microphone");
    EXPECT_FALSE(mic.isRunning());
    std::string error;
    ASSERT_TRUE(mic.start([](auto, auto) {}, [&](const std::string& m) { error = m; }));
    // A second start while already running is refused.
    EXPECT_FALSE(mic.start([](auto, auto) {}));  // already running
    mic.raiseError("device gone");
    EXPECT_EQ(error, "device gone");
}

TEST(ManualCaptureSourceTest, StopFromInsideTheHandlerEndsDelivery) {
    ManualCaptureSource mic;
    int calls = 0;
    ASSERT_TRUE(mic.start([&](auto, auto) {
        ++calls;
        mic.stop();
    }));
    // The handler stops the source during the first of three chunks, so only one is delivered.
    EXPECT_EQ(mic.pushConstant(3), 1);
    EXPECT_EQ(calls, 1);
}

TEST(ManualCaptureSourceTest, StopFromAnotherThreadWaitsForTheChunkInFlight) {
    ManualCaptureSource mic;
    std::atomic<bool> inHandler{false}, release{false}, finished{false};
    ASSERT_TRUE(mic.start([&](auto, auto) {
        inHandler = true;
        while (!release) std::this_thread::yield();
        finished = true;
    }));
    std::thread pusher([&] { mic.pushConstant(1); });
    while (!inHandler) std::this_thread::yield();
    // stop must block until the handler in flight returns. finished is set only after release,
    // which comes after this thread starts, so it is true only if stop waited.
    std::thread stopper([&] {
        mic.stop();
        EXPECT_TRUE(finished.load());
    });
    release = true;
    stopper.join();
    pusher.join();
}

TEST(ManualCaptureSourceTest, MetersTheLastChunkWhenEnabled) {
    ManualCaptureSource mic;
    ASSERT_TRUE(mic.start([](auto, auto) {}));
    mic.pushConstant(1, 16384);
    // Metering is off, so the loud chunk is not reflected.
    EXPECT_EQ(mic.averagePowerDb(), platform::kSilenceDb);
    mic.setMeteringEnabled(true);
    mic.pushConstant(1, 16384);
    EXPECT_NEAR(mic.averagePowerDb(), -6.02f, 0.05);
    // The level follows the last chunk alone: a silent chunk after a loud one reads as full
    // silence, not an average.
    mic.pushConstant(1, 0);
    EXPECT_EQ(mic.averagePowerDb(), platform::kSilenceDb);
}
