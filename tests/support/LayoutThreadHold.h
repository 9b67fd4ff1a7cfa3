#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/ui/PageLayoutWorker.h"
#include "support/RealTimeBound.h"

namespace testsupport {

// Holds the page layout thread until released (or destroyed), so a test can
// look at the main thread while a page is still being laid out.
class LayoutThreadHold {
public:
    LayoutThreadHold() {
        // Shared with the layout thread, which may still be waking when this goes.
        platform::PageLayoutWorker::shared().async([state = state_] {
            std::unique_lock lock(state->mutex);
            state->held = true;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->released; });
        });
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->held; });
    }
    ~LayoutThreadHold() { release(); }
    LayoutThreadHold(const LayoutThreadHold&) = delete;
    LayoutThreadHold& operator=(const LayoutThreadHold&) = delete;

    void release() {
        std::lock_guard guard(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Holds every page layout job as it begins, until released (or destroyed):
// a job that runs as long as the renderer's work on a hostile page, which
// its owner may leave while it runs.
class LayoutJobHold {
public:
    // Holds the first most jobs; those after them run.
    explicit LayoutJobHold(std::size_t most = std::size_t(-1)) {
        platform::PageLayoutWorker::shared().setJobStartHook([state = state_, most] {
            std::unique_lock lock(state->mutex);
            if (state->held >= most) return;
            ++state->held;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->released; });
        });
    }
    ~LayoutJobHold() {
        platform::PageLayoutWorker::shared().setJobStartHook(nullptr);
        release();
    }
    LayoutJobHold(const LayoutJobHold&) = delete;
    LayoutJobHold& operator=(const LayoutJobHold&) = delete;

    // Until count jobs are held (false when they never are).
    bool waitUntilHeld(std::size_t count) {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, realTimeBound(std::chrono::seconds(10)),
                                        [&] { return state_->held >= count; });
    }
    std::size_t held() {
        std::lock_guard guard(state_->mutex);
        return state_->held;
    }
    void release() {
        std::lock_guard guard(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t held = 0;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testsupport
