#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/foundation/Clock.h"

namespace platform {

// A counting semaphore whose time-outs are measured on the run loop's clock.
class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value = 0);
    // Returns true when a unit was taken, false on time-out.
    bool wait(Duration timeout);
    void wait();
    bool waitSeconds(double s) { return wait(seconds(s)); }
    // Returns true when a waiter was woken.
    bool signal();
    // Threads waiting now, each with its deadline taken: a test moves a
    // manual clock past a worker's deadline only once the worker waits.
    int waiters();

private:
    std::mutex mutex_;
    std::condition_variable available_;
    long value_;
    int waiters_ = 0;
};

}  // namespace platform
