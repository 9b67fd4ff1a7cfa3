#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/GstCaptureSource.h"
#include "platform/audio/LevelMeter.h"
#include "WavWriter.h"
#include <fstream>
#include "support/PlatformTest.h"
#include "support/RealTimeBound.h"

using platform::GstCaptureSource;

namespace {

struct Collector {
    std::mutex mutex;
    std::vector<std::string> chunks;
    std::thread::id thread;
    platform::CaptureSource::ChunkHandler handler() {
        return [this](const std::uint8_t* b, std::size_t n) {
            std::lock_guard lock(mutex);
            thread = std::this_thread::get_id();
            chunks.emplace_back(reinterpret_cast<const char*>(b), n);
        };
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return chunks.size();
    }
};

bool waitFor(const std::function<bool()>& pred, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::realTimeBound(seconds));
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

class GstCaptureSourceTest : public testsupport::PlatformTest {};

// The one test at real pace: a 1-second stereo 16 kHz file becomes 16 chunks
// of 8 kHz mono, delivered over about a second on the source's own thread.
TEST_F(GstCaptureSourceTest, FileBecomesRecognitionChunksAtRealTimePace) {
    auto wav = dataRoot / "tone.wav";
    ASSERT_TRUE(audiotest::writeSineWav(wav, 16000, 2, 1.0, 440, 0.5));
    auto source = GstCaptureSource::file(wav, false);
    Collector got;
    auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(source->start(got.handler())) << source->lastError();
    source->setMeteringEnabled(true);
    ASSERT_TRUE(waitFor([&] { return !source->isRunning(); }, 5));
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    source->stop();
    EXPECT_GE(took, 0.7);  // paced, not as fast as it decodes
    // 8000 samples * 2 bytes: 16 chunks (resampling may shave a sample or two).
    EXPECT_GE(got.count(), 15u);
    EXPECT_LE(got.count(), 16u);
    EXPECT_NE(got.thread, std::this_thread::get_id());
    for (auto& c : got.chunks) EXPECT_EQ(c.size(), platform::kCaptureChunkBytes);
    // A sine of amplitude 0.5 has a power of 20*log10(0.5/sqrt 2) = -9 dB.
    const auto& middle = got.chunks[got.chunks.size() / 2];
    EXPECT_NEAR(platform::LevelMeter::powerDb(reinterpret_cast<const std::uint8_t*>(middle.data()), middle.size()),
                -9.03, 0.5);
    EXPECT_NEAR(source->averagePowerDb(), -9.03, 1.0);
}

TEST_F(GstCaptureSourceTest, MissingOrUndecodableFileFailsToStart) {
    auto missing = GstCaptureSource::file(dataRoot / "none.wav", true);
    EXPECT_FALSE(missing->start([](auto, auto) {}));
    EXPECT_NE(missing->lastError().find("not found"), std::string::npos);

    auto junk = dataRoot / "junk.wav";
    {
        std::ofstream f(junk, std::ios::binary);
        f << "this is no audio at all";
    }
    auto broken = GstCaptureSource::file(junk, true);
    Collector got;
    bool started = broken->start(got.handler());
    // Either the start fails, or the source gives up without a chunk.
    if (started) {
        EXPECT_TRUE(waitFor([&] { return !broken->isRunning(); }, 5));
    }
    EXPECT_FALSE(broken->lastError().empty());
    EXPECT_EQ(got.count(), 0u);
}

TEST_F(GstCaptureSourceTest, StopEndsDeliveryAtOnceAndAllowsARestart) {
    auto wav = dataRoot / "short.wav";
    ASSERT_TRUE(audiotest::writeSineWav(wav, 8000, 1, 0.25, 300, 0.3));
    // Made before the source, so the source (still looping at the end) is
    // stopped before the collector it delivers to goes.
    Collector got;
    auto source = GstCaptureSource::file(wav, true);
    ASSERT_TRUE(source->start(got.handler()));
    // The file holds 4 chunks; a looping source goes on past its end.
    ASSERT_TRUE(waitFor([&] { return got.count() >= 6; }, 5));
    EXPECT_TRUE(source->isRunning());
    source->stop();
    EXPECT_FALSE(source->isRunning());
    auto after = got.count();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(got.count(), after);
    ASSERT_TRUE(source->start(got.handler())) << source->lastError();
    ASSERT_TRUE(waitFor([&] { return got.count() > after; }, 5));
}

TEST_F(GstCaptureSourceTest, DeviceSourceStartsOrSaysWhyNot) {
    auto source = GstCaptureSource::device();
    if (source->start([](auto, auto) {})) {
        source->stop();
        SUCCEED() << "an input device is present";
    } else {
        // No microphone here: the source refuses rather than capturing the
        // test tone autoaudiosrc falls back to.
        EXPECT_FALSE(source->lastError().empty());
    }
}
