/*
 * Keeps operations in waiting_ until pump, which runs on the main loop, moves the ready one of
 * highest priority into running_ and starts it. pump repeats until the concurrency limit is
 * reached or nothing is ready. Every change that can let one start schedules a pump: adding,
 * finishing, a new limit, resuming or cancelling. pumpScheduled_ makes a burst of these post a
 * single pump. Finish handlers hold the queue weakly and know their operation only by address, so
 * operations do not keep the queue alive.
 */
#include "common/PixwellOperationQueue.h"

#include <algorithm>

#include "platform/dispatch/DispatchQueue.h"

std::shared_ptr<PixwellOperationQueue> PixwellOperationQueue::make(int maxConcurrent) {
    // The queue must be owned by a shared_ptr, since addOperation and schedulePump call
    // shared_from_this.
    return std::make_shared<PixwellOperationQueue>(Private{}, maxConcurrent);
}

void PixwellOperationQueue::addOperation(const std::shared_ptr<PixwellOperation>& operation) {
    if (!operation) return;
    std::weak_ptr<PixwellOperationQueue> weak = shared_from_this();
    const PixwellOperation* key = operation.get();
    // The handler is stored inside the operation, so capturing the operation itself would form a
    // cycle; a raw address is enough to find it in the lists.
    operation->setFinishHandler([weak, key] {
        if (auto self = weak.lock()) self->finished(key);
    });
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(operation);
    }
    schedulePump();
}

void PixwellOperationQueue::setMaxConcurrentOperationCount(int count) {
    {
        std::lock_guard lock(mutex_);
        maxConcurrent_ = count;
    }
    schedulePump();
}

int PixwellOperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(mutex_);
    return maxConcurrent_;
}

void PixwellOperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard lock(mutex_);
        suspended_ = suspended;
    }
    if (!suspended) schedulePump();
}

bool PixwellOperationQueue::isSuspended() const {
    std::lock_guard lock(mutex_);
    return suspended_;
}

std::size_t PixwellOperationQueue::operationCount() const {
    std::lock_guard lock(mutex_);
    return waiting_.size() + running_.size();
}

std::size_t PixwellOperationQueue::runningCount() const {
    std::lock_guard lock(mutex_);
    return running_.size();
}

void PixwellOperationQueue::cancelAllOperations() {
    std::vector<std::shared_ptr<PixwellOperation>> all;
    {
        std::lock_guard lock(mutex_);
        all = waiting_;
        all.insert(all.end(), running_.begin(), running_.end());
    }
    for (auto& op : all) op->cancel();
    // Cancelling removes nothing here. A waiting operation becomes ready and finishes at once when
    // pump starts it. A running one is only flagged, and its own work must reach finish.
    schedulePump();
}

void PixwellOperationQueue::schedulePump() {
    {
        std::lock_guard lock(mutex_);
        if (pumpScheduled_) return;
        pumpScheduled_ = true;
    }
    // Starting on the next turn of the main loop lets a burst of requests
    // arrive first, so the newest of them is the one that starts.
    std::weak_ptr<PixwellOperationQueue> weak = shared_from_this();
    platform::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->pump();
    });
}

void PixwellOperationQueue::pump() {
    for (;;) {
        std::shared_ptr<PixwellOperation> next;
        {
            std::lock_guard lock(mutex_);
            // The flag is cleared on each pass. A schedulePump made while start runs in this loop
            // then posts a fresh pump instead of being lost.
            pumpScheduled_ = false;
            // For example, with a limit of 2 and two running, pump stops here, and the next finish
            // schedules it again.
            if (suspended_ || static_cast<int>(running_.size()) >= maxConcurrent_) return;
            auto best = waiting_.end();
            for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
                if (!(*it)->isReady()) continue;
                // The strict > keeps the first-added among equals. A High (4) added after a Normal
                // (0) wins, but of two Normals the earlier one starts.
                if (best == waiting_.end() || (*it)->queuePriority() > (*best)->queuePriority()) best = it;
            }
            if (best == waiting_.end()) return;
            next = *best;
            waiting_.erase(best);
            running_.push_back(next);
        }
        // start runs outside the lock because it can finish at once (a cancelled operation). Its
        // handler calls finished, which locks mutex_.
        next->start();
    }
}

void PixwellOperationQueue::finished(const PixwellOperation* operation) {
    {
        std::lock_guard lock(mutex_);
        auto match = [operation](const auto& op) { return op.get() == operation; };
        running_.erase(std::remove_if(running_.begin(), running_.end(), match), running_.end());
        // waiting_ is searched too, for an operation that finishes before pump has started it.
        waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), match), waiting_.end());
    }
    schedulePump();
}
