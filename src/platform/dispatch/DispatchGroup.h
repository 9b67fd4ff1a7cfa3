#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

// Tracks a set of blocks; wait() blocks until all have left, notify() runs a
// block on a queue once they have.
class DispatchGroup : public std::enable_shared_from_this<DispatchGroup> {
public:
    void enter();
    void leave();
    // Runs block on queue as part of this group.
    void async(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block);
    // true when the group emptied before the time-out (run loop clock).
    bool wait(Duration timeout);
    void wait();
    void notify(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block);

private:
    std::mutex mutex_;
    std::condition_variable empty_;
    long count_ = 0;
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, std::function<void()>>> notifications_;
};

}  // namespace platform
