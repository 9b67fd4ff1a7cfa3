/*
 * Counts outstanding work under a mutex: enter raises the count, leave lowers it, and when it
 * reaches zero leave wakes the waiters and posts every stored notification. async pairs enter with
 * a leave run by a guard after the block, and keeps the group alive through shared_from_this, so
 * the group must be owned by a shared_ptr.
 */
#include "platform/dispatch/DispatchGroup.h"

#include <stdexcept>

#include "platform/foundation/RunLoop.h"

namespace platform {

void DispatchGroup::enter() {
    std::lock_guard guard(mutex_);
    ++count_;
}

void DispatchGroup::leave() {
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, std::function<void()>>> ready;
    {
        std::lock_guard guard(mutex_);
        // A leave without a matching enter throws and leaves the count unchanged.
        if (count_ == 0) throw std::logic_error("DispatchGroup::leave without enter");
        if (--count_ > 0) return;
        ready.swap(notifications_);
        empty_.notify_all();
    }
    // Posted after the lock is dropped, so the queue's async never runs while the group's mutex is
    // held.
    for (auto& [queue, block] : ready) queue->async(std::move(block));
}

void DispatchGroup::async(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block) {
    enter();
    queue->async([self = shared_from_this(), block = std::move(block)] {
        struct Leave {
            DispatchGroup* group;
            // The destructor leaves even when block throws.
            ~Leave() { group->leave(); }
        } leave{self.get()};
        block();
    });
}

bool DispatchGroup::wait(Duration timeout) {
    auto clock = RunLoop::main().clock();
    TimePoint deadline = clock->now() + timeout;
    std::unique_lock lock(mutex_);
    // The deadline is taken on the run loop clock, so a replaced clock decides when the time-out
    // passes.
    return clock->waitUntil(lock, empty_, deadline, [this] { return count_ == 0; });
}

void DispatchGroup::wait() {
    std::unique_lock lock(mutex_);
    empty_.wait(lock, [this] { return count_ == 0; });
}

void DispatchGroup::notify(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block) {
    {
        std::lock_guard guard(mutex_);
        // With the count already at zero the block is posted at once instead of stored.
        if (count_ > 0) {
            notifications_.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

}  // namespace platform
