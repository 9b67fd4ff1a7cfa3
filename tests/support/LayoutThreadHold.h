#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/ui/PageLayoutWorker.h"
#include "support/RealTimeBound.h"

namespace testsupport {

// What a hold shares with the layout threads it holds, which may still be
// waking when the hold goes.
struct LayoutHoldState {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t held = 0;
    bool released = false;

    // On a layout thread: unless most are held already, counts itself held
    // and waits for the release.
    void holdHere(std::size_t most = std::size_t(-1)) {
        std::unique_lock lock(mutex);
        if (held >= most) return;
        ++held;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    }
    void release() {
        std::lock_guard guard(mutex);
        released = true;
        changed.notify_all();
    }
};

// Holds the page layout thread until released (or destroyed), so a test can
// look at the main thread while a page is still being laid out.
class LayoutThreadHold {
public:
    LayoutThreadHold() {
        platform::PageLayoutWorker::shared().async([state = state_] { state->holdHere(); });
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->held > 0; });
    }
    ~LayoutThreadHold() { release(); }
    LayoutThreadHold(const LayoutThreadHold&) = delete;
    LayoutThreadHold& operator=(const LayoutThreadHold&) = delete;

    void release() { state_->release(); }

private:
    std::shared_ptr<LayoutHoldState> state_ = std::make_shared<LayoutHoldState>();
};

// Holds page layout jobs as they begin, until released (or destroyed): a
// job that runs as long as the renderer's work on a hostile page, which its
// owner may leave while it runs.
class LayoutJobHold {
public:
    // Holds the first most jobs; those after them run.
    explicit LayoutJobHold(std::size_t most = std::size_t(-1)) {
        platform::PageLayoutWorker::shared().setJobStartHook([state = state_, most] { state->holdHere(most); });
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
    void release() { state_->release(); }

private:
    std::shared_ptr<LayoutHoldState> state_ = std::make_shared<LayoutHoldState>();
};

}  // namespace testsupport
