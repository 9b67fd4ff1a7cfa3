/*
 * Runs delayed blocks on one detached thread, started by the first schedule and holding a shared
 * reference to the scheduler. Items wait in a time-ordered multimap under one mutex; schedule
 * bumps a generation counter and wakes the thread, which waits on the main run loop's clock until
 * the earliest time or a change, then runs every due block with the lock released.
 */
#include "platform/dispatch/DelayedScheduler.h"

#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace platform {

std::shared_ptr<DelayedScheduler> DelayedScheduler::shared() {
    static std::shared_ptr<DelayedScheduler> scheduler = std::make_shared<DelayedScheduler>();
    return scheduler;
}

void DelayedScheduler::schedule(TimePoint at, std::function<void()> block) {
    std::lock_guard guard(mutex_);
    items_.emplace(at, std::move(block));
    // The bumped generation ends the loop's current wait, so an item earlier than the one it waits
    // for gets its own deadline.
    ++generation_;
    changed_.notify_all();
    if (!started_) {
        started_ = true;
        std::thread([self = shared_from_this()] { self->loop(); }).detach();
    }
}

void DelayedScheduler::loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        if (items_.empty()) {
            changed_.wait(lock, [this] { return !items_.empty(); });
            continue;
        }
        auto clock = RunLoop::main().clock();
        // Captured before waiting: any schedule during the wait changes generation_ and wakes the
        // loop early.
        unsigned seen = generation_;
        TimePoint first = items_.begin()->first;
        clock->waitUntil(lock, changed_, first, [this, seen] { return generation_ != seen; });
        // A clock replaced meanwhile (a new test's) has its own idea of now;
        // the old one's would fire the new blocks at once.
        if (RunLoop::main().clock() != clock) continue;
        TimePoint now = clock->now();
        std::vector<std::function<void()>> due;
        while (!items_.empty() && items_.begin()->first <= now) {
            due.push_back(std::move(items_.begin()->second));
            items_.erase(items_.begin());
        }
        // Unlocked while blocks run, so a block may call schedule without deadlocking on the
        // mutex.
        lock.unlock();
        for (auto& block : due) block();
        lock.lock();
    }
}

}  // namespace platform
