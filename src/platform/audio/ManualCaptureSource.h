#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <string>
#include <string_view>

#include "platform/audio/CaptureSource.h"
#include "platform/audio/LevelMeter.h"

namespace platform {

// A capture source that a test steps: each push delivers chunks on the
// calling thread, synchronously, while the source runs. Pushes while stopped
// deliver nothing (like a microphone that is off).
class ManualCaptureSource final : public CaptureSource {
public:
    bool start(ChunkHandler onChunk, ErrorHandler onError = nullptr) override;
    void stop() override;
    bool isRunning() const override;
    std::string lastError() const override;
    void setMeteringEnabled(bool enabled) override { meter_.setEnabled(enabled); }
    float averagePowerDb() const override { return meter_.averagePowerDb(); }

    // The next start() fails with this message (a device that cannot open).
    void failNextStart(std::string message);
    // Delivers one chunk; bytes shorter than a chunk are padded with silence,
    // longer ones are cut. Returns false when the source is not running.
    bool pushChunk(std::string_view bytes);
    // Delivers pcm cut into whole chunks (a short tail is padded); returns
    // the number of chunks delivered.
    int pushPcm(std::string_view pcm);
    // Delivers n chunks of a constant sample value (0 = silence).
    int pushConstant(int n, std::int16_t sample = 0);
    // Delivers n chunks whose samples all hold the chunk's running number
    // (1, 2, 3, ... across calls), so a test can tell chunks apart.
    int pushNumbered(int n);
    // Raises a failure after start, as a device that goes away would.
    void raiseError(const std::string& message);

    int chunksDelivered() const;
    int startCount() const;

private:
    mutable std::mutex mutex_;      // guards the fields below
    std::mutex deliveryMutex_;      // held while a chunk is delivered
    std::atomic<std::thread::id> deliveringThread_{};
    bool running_ = false;
    ChunkHandler onChunk_;
    ErrorHandler onError_;
    std::string failNext_;
    std::string lastError_;
    int delivered_ = 0;
    int starts_ = 0;
    int nextNumber_ = 1;
    LevelMeter meter_;
};

}  // namespace platform
