/*
 * Simulates a PCM sink on the main thread. enqueue appends whole-sample buffers to a deque, and
 * play moves bytes from its front into played_ while counting samples. Handlers are posted to the
 * main run loop, never called directly. A graceful stop refuses new buffers and ends running once
 * the queue empties.
 */
#include "platform/audio/ManualPcmOutput.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"

namespace platform {

void ManualPcmOutput::setHandlers(BufferPlayed onBufferPlayed, RunningChanged onRunningChanged) {
    onBufferPlayed_ = std::move(onBufferPlayed);
    onRunningChanged_ = std::move(onRunningChanged);
}

bool ManualPcmOutput::enqueue(std::string bytes) {
    // Buffers shorter than one sample are refused, and so is everything enqueued during a graceful
    // stop.
    if (bytes.size() < std::size_t(kAudioBytesPerSample) || stopWhenDrained_) return false;
    bytes.resize(bytes.size() - bytes.size() % kAudioBytesPerSample);
    queue_.push_back(std::move(bytes));
    return true;
}

bool ManualPcmOutput::start() {
    ++starts_;
    if (failNextStart_) {
        failNextStart_ = false;
        return false;
    }
    // Starting while running only resumes from pause; the queue and the sample clock are kept.
    if (running_) {
        paused_ = false;
        return true;
    }
    samples_ = 0;
    paused_ = false;
    stopWhenDrained_ = false;
    setRunning(true);
    return true;
}

void ManualPcmOutput::pause() {
    if (running_) paused_ = true;
}

void ManualPcmOutput::stop(bool immediate) {
    // Stopping an idle output only discards queued buffers.
    if (!running_) {
        queue_.clear();
        headOffset_ = 0;
        return;
    }
    if (immediate) {
        queue_.clear();
        headOffset_ = 0;
        stopWhenDrained_ = false;
        setRunning(false);
        return;
    }
    stopWhenDrained_ = true;
    finishIfDrained();
}

void ManualPcmOutput::finishIfDrained() {
    if (stopWhenDrained_ && queue_.empty()) {
        stopWhenDrained_ = false;
        setRunning(false);
    }
}

void ManualPcmOutput::setRunning(bool running) {
    running_ = running;
    if (!running) paused_ = false;
    if (auto handler = onRunningChanged_) RunLoop::main().post([handler, running] { handler(running); });
}

std::optional<std::int64_t> ManualPcmOutput::currentSampleTime() const {
    if (!running_) return std::nullopt;
    return samples_;
}

std::size_t ManualPcmOutput::play(std::size_t bytes) {
    std::size_t playedNow = 0;
    while (running_ && !paused_ && playedNow < bytes && !queue_.empty()) {
        std::string& head = queue_.front();
        // take is bounded by the request and by the head's unplayed bytes. Asking for 100 with 60
        // left plays those 60, pops the buffer and continues with the next one.
        std::size_t take = std::min(bytes - playedNow, head.size() - headOffset_);
        played_.append(head, headOffset_, take);
        headOffset_ += take;
        playedNow += take;
        samples_ += std::int64_t(take / kAudioBytesPerSample);
        if (headOffset_ == head.size()) {
            queue_.pop_front();
            headOffset_ = 0;
            if (auto handler = onBufferPlayed_) RunLoop::main().post(handler);
        }
    }
    // A graceful stop completes here once the queue is empty, but not while paused.
    if (running_ && !paused_) finishIfDrained();
    return playedNow;
}

std::size_t ManualPcmOutput::playQueued() {
    std::size_t total = 0;
    for (;;) {
        if (!running_ || paused_ || queue_.empty()) break;
        // Each pass plays only the front buffer's remainder, so buffers queued by handlers during
        // runOnce are picked up on the next pass.
        total += play(queue_.front().size() - headOffset_);
        // Let the owner's refill handlers run before the next buffer.
        while (RunLoop::main().runOnce()) {
        }
    }
    return total;
}

std::size_t ManualPcmOutput::queuedBytes() const {
    std::size_t n = 0;
    for (auto& b : queue_) n += b.size();
    return n - headOffset_;
}

}  // namespace platform
