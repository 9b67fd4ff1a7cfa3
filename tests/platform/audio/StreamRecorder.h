#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/audio/StreamingPlayer.h"
#include "support/RealTimeBound.h"

namespace audiotest {

// Watches a stream from the stream's own thread and lets the test wait, in
// real time, for a status to be reported.
class StreamRecorder {
public:
    explicit StreamRecorder(platform::StreamingPlayer& stream) : stream_(stream) {
        stream_.setObserver([this](platform::StreamChange change) {
            std::lock_guard guard(mutex_);
            if (change == platform::StreamChange::Status) statuses_.push_back(stream_.status());
            if (change == platform::StreamChange::Duration) ++durationReports_;
            if (change == platform::StreamChange::BufferingRatio) ratios_.push_back(stream_.bufferingRatio());
            changed_.notify_all();
        });
    }
    ~StreamRecorder() { stream_.setObserver(nullptr); }

    // A real pipeline's start, over HTTP or from a file, is large work on a
    // busy machine: the default bound only ends a stream that hangs.
    bool waitFor(platform::StreamStatus status,
                 std::chrono::milliseconds timeout = testsupport::realTimeBound(
                     std::chrono::duration<double>(testsupport::kLargeWorkWaitSeconds))) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (auto s : statuses_)
                if (s == status) return true;
            return false;
        });
    }
    // Waits for the status to be reported as the from-th report or later.
    bool waitForFrom(std::size_t from, platform::StreamStatus status,
                     std::chrono::milliseconds timeout = testsupport::realTimeBound(
                         std::chrono::duration<double>(testsupport::kLargeWorkWaitSeconds))) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (std::size_t i = from; i < statuses_.size(); ++i)
                if (statuses_[i] == status) return true;
            return false;
        });
    }
    std::vector<platform::StreamStatus> statuses() {
        std::lock_guard guard(mutex_);
        return statuses_;
    }
    std::vector<double> ratios() {
        std::lock_guard guard(mutex_);
        return ratios_;
    }
    int durationReports() {
        std::lock_guard guard(mutex_);
        return durationReports_;
    }

private:
    platform::StreamingPlayer& stream_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<platform::StreamStatus> statuses_;
    std::vector<double> ratios_;
    int durationReports_ = 0;
};

}  // namespace audiotest
