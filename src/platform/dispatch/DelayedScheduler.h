#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/foundation/Clock.h"

namespace platform {

// Holds blocks until the run loop's clock reaches their time, on a thread of
// its own, so delayed work for background queues does not need the main loop.
class DelayedScheduler : public std::enable_shared_from_this<DelayedScheduler> {
public:
    static std::shared_ptr<DelayedScheduler> shared();
    void schedule(TimePoint at, std::function<void()> block);

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<TimePoint, std::function<void()>> items_;
    bool started_ = false;
    unsigned generation_ = 0;
};

}  // namespace platform
