#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/CaptureSource.h"
#include "platform/audio/LevelMeter.h"

namespace platform {

// Capture through GStreamer: the default input device (autoaudiosrc), or an
// audio file of any format GStreamer decodes, played at real-time pace
// (uridecodebin). Both are converted and resampled to 8000 Hz mono S16LE and
// cut into chunks of exactly kCaptureChunkBytes on the source's own thread.
class GstCaptureSource final : public CaptureSource {
public:
    static std::unique_ptr<GstCaptureSource> device();
    // loop: start the file again at its end, so a running capture never runs
    // dry; without it, the source stops delivering at the end (a short tail
    // that does not fill a chunk is dropped) and isRunning() turns false.
    static std::unique_ptr<GstCaptureSource> file(std::filesystem::path path, bool loop);

    ~GstCaptureSource() override;

    bool start(ChunkHandler onChunk, ErrorHandler onError = nullptr) override;
    void stop() override;
    bool isRunning() const override;
    std::string lastError() const override;
    void setMeteringEnabled(bool enabled) override { meter_.setEnabled(enabled); }
    float averagePowerDb() const override { return meter_.averagePowerDb(); }

    struct Private {};
    GstCaptureSource(Private, std::string description, std::filesystem::path file, bool loop);

private:
    struct Pipeline;
    void pullLoop();
    void setError(const std::string& message);

    std::string description_;  // for messages: "input device" or the file name
    std::filesystem::path file_;
    bool loop_;
    mutable std::mutex mutex_;  // guards handlers and lastError_
    std::mutex startMutex_;     // one start or stop at a time
    std::unique_ptr<Pipeline> pipeline_;
    std::atomic<std::thread::id> pullThread_{};
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    ChunkHandler onChunk_;
    ErrorHandler onError_;
    std::string lastError_;
    LevelMeter meter_;
};

}  // namespace platform
