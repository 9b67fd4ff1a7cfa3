#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/ui/PageLayoutWorker.h"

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

}  // namespace testsupport
