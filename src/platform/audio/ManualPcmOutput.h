#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/audio/PcmOutput.h"

namespace platform {

// A PCM output that a test plays out: nothing is consumed until the test
// calls play(). Used from the main thread only; handlers are posted to the
// main run loop, so a test pumps the loop to see them.
class ManualPcmOutput final : public PcmOutput {
public:
    void setHandlers(BufferPlayed onBufferPlayed, RunningChanged onRunningChanged) override;
    bool enqueue(std::string bytes) override;
    bool start() override;
    void pause() override;
    void stop(bool immediate) override;
    bool isRunning() const override { return running_; }
    std::optional<std::int64_t> currentSampleTime() const override;
    void setVolume(float volume) override { volume_ = volume; }
    float volume() const override { return volume_; }
    std::string sinkName() const override { return "manual"; }

    // Plays up to `bytes` of what is queued while running and not paused;
    // each buffer fully played is reported. Returns the bytes played.
    std::size_t play(std::size_t bytes);
    // Plays everything queued (one buffer at a time, so refills queued by the
    // owner's handlers count too, after the loop has run them).
    std::size_t playQueued();
    void failNextStart() { failNextStart_ = true; }

    bool paused() const { return paused_; }
    std::size_t queuedBuffers() const { return queue_.size(); }
    std::size_t queuedBytes() const;
    const std::string& played() const { return played_; }  // every byte played, in order
    int startCount() const { return starts_; }

private:
    void setRunning(bool running);
    void finishIfDrained();

    BufferPlayed onBufferPlayed_;
    RunningChanged onRunningChanged_;
    std::deque<std::string> queue_;
    std::size_t headOffset_ = 0;  // bytes of queue_.front() already played
    bool running_ = false;
    bool paused_ = false;
    bool stopWhenDrained_ = false;
    bool failNextStart_ = false;
    std::int64_t samples_ = 0;
    std::string played_;
    float volume_ = 1.0f;
    int starts_ = 0;
};

}  // namespace platform
