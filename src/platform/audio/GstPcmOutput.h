#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/PcmOutput.h"

namespace platform {

// PCM output through GStreamer: appsrc -> audioconvert -> audioresample ->
// the default sound device (autoaudiosink), or a fakesink that keeps
// real-time pace when there is no sound device. A watcher thread follows the
// pipeline's position to report played buffers and its end of stream; the
// handlers are posted to the main run loop.
class GstPcmOutput final : public PcmOutput, public std::enable_shared_from_this<GstPcmOutput> {
public:
    // forceNullSink: play to the null sink even when a device exists.
    static std::shared_ptr<GstPcmOutput> make(bool forceNullSink = false);
    ~GstPcmOutput() override;

    void setHandlers(BufferPlayed onBufferPlayed, RunningChanged onRunningChanged) override;
    bool enqueue(std::string bytes) override;
    bool start() override;
    void pause() override;
    void stop(bool immediate) override;
    bool isRunning() const override;
    std::optional<std::int64_t> currentSampleTime() const override;
    void setVolume(float volume) override;
    float volume() const override;
    std::string sinkName() const override;

    struct Private {};
    GstPcmOutput(Private, bool forceNullSink);

private:
    struct Pipeline;
    bool buildLocked();
    void pushLocked(const std::string& bytes);
    void watch();
    void finishLocked(std::unique_lock<std::mutex>& lock);
    std::int64_t positionLocked() const;
    void postRunning(bool running);
    void postBufferPlayed(int count);

    bool forceNullSink_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<Pipeline> pipeline_;
    BufferPlayed onBufferPlayed_;
    RunningChanged onRunningChanged_;
    std::deque<std::string> waiting_;     // enqueued while no pipeline plays
    std::deque<std::int64_t> bufferEnds_;  // end sample of each buffer handed to the pipeline
    std::int64_t pushedSamples_ = 0;
    bool running_ = false;
    bool paused_ = false;
    bool draining_ = false;  // end of stream sent, waiting for it to play out
    float volume_ = 1.0f;
    std::string sinkName_;
    bool quit_ = false;
    std::thread watcher_;
};

}  // namespace platform
