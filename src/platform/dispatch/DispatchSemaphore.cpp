/*
 * Implements a counting semaphore on a mutex and a condition variable. Only the timed wait goes
 * through the run loop's clock; the untimed wait blocks on the condition variable alone.
 */
#include "platform/dispatch/DispatchSemaphore.h"

#include "platform/foundation/RunLoop.h"

namespace platform {

DispatchSemaphore::DispatchSemaphore(long value) : value_(value) {}

bool DispatchSemaphore::wait(Duration timeout) {
    auto clock = RunLoop::main().clock();
    TimePoint deadline = clock->now() + timeout;
    std::unique_lock lock(mutex_);
    // Counted under the lock and after the deadline is fixed, so when waiters() counts this
    // thread, its deadline is already set.
    ++waiters_;
    bool got = clock->waitUntil(lock, available_, deadline, [this] { return value_ > 0; });
    --waiters_;
    if (got) --value_;
    return got;
}

void DispatchSemaphore::wait() {
    std::unique_lock lock(mutex_);
    ++waiters_;
    available_.wait(lock, [this] { return value_ > 0; });
    --waiters_;
    --value_;
}

bool DispatchSemaphore::signal() {
    std::lock_guard guard(mutex_);
    ++value_;
    available_.notify_one();
    // True when some thread was counted as waiting at the moment of the signal.
    return waiters_ > 0;
}

int DispatchSemaphore::waiters() {
    std::lock_guard guard(mutex_);
    return waiters_;
}

}  // namespace platform
