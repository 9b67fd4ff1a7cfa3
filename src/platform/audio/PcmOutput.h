#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/audio/AudioFormat.h"

namespace platform {

// A PCM output queue for 8000 Hz mono S16LE clips, shaped like an output
// audio queue: the owner enqueues buffers, starts the queue, hears when each
// buffer has been played (so it can refill it), and hears when the queue
// stops running. Handlers run on the main run loop.
class PcmOutput {
public:
    // One enqueued buffer has been played out and is free again.
    using BufferPlayed = std::function<void()>;
    // The queue's running state changed (true at start, false once stopped).
    using RunningChanged = std::function<void(bool running)>;

    virtual ~PcmOutput() = default;

    virtual void setHandlers(BufferPlayed onBufferPlayed, RunningChanged onRunningChanged) = 0;
    // Queues bytes (a whole number of samples) behind those queued already.
    virtual bool enqueue(std::string bytes) = 0;
    // Starts, or resumes after pause(), playing what is queued. false when the
    // output cannot start.
    virtual bool start() = 0;
    virtual void pause() = 0;
    // immediate: drop what is queued and stop now; otherwise stop once every
    // queued buffer has played. Either way the running state turns false.
    virtual void stop(bool immediate) = 0;
    virtual bool isRunning() const = 0;
    // Samples played since the last start from stopped; nullopt when the
    // queue has no time line (never started, or stopped).
    virtual std::optional<std::int64_t> currentSampleTime() const = 0;
    virtual void setVolume(float volume) = 0;
    virtual float volume() const = 0;
    // What the output plays to: "autoaudiosink", "fakesink", "manual".
    virtual std::string sinkName() const = 0;
};

}  // namespace platform
