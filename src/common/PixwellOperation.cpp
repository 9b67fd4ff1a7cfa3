/*
 * Tracks one operation's life. Dependencies are held strongly until it finishes, and the queue's
 * pump asks isReady. start runs main at most once, and finish runs the queue's handler at most
 * once. A cancelled operation counts as ready, so the queue can start it and have it finish at
 * once without work.
 */
#include "common/PixwellOperation.h"

#include <algorithm>

void PixwellOperation::addDependency(const std::shared_ptr<PixwellOperation>& operation) {
    // A self-dependency could never become ready, so it is ignored. started_ is read outside the
    // lock, so a dependency added while start runs may still be taken.
    if (!operation || operation.get() == this || started_) return;
    std::lock_guard lock(mutex_);
    dependencies_.push_back(operation);
}

std::size_t PixwellOperation::dependencyCount() const {
    std::lock_guard lock(mutex_);
    return dependencies_.size();
}

bool PixwellOperation::isReady() const {
    if (isCancelled()) return true;
    std::lock_guard lock(mutex_);
    return std::all_of(dependencies_.begin(), dependencies_.end(),
                       [](const auto& d) { return d->isFinished(); });
}

void PixwellOperation::start() {
    // exchange makes a second start a no-op, even if the operation is started twice.
    if (started_.exchange(true)) return;
    if (isCancelled()) {
        finish();
        return;
    }
    executing_ = true;
    main();
}

void PixwellOperation::cancel() { cancelled_ = true; }

void PixwellOperation::setFinishHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    finishHandler_ = std::move(handler);
}

void PixwellOperation::finish() {
    if (finished_.exchange(true)) return;
    // The queue lets go of this operation in the handler.
    auto keepAlive = shared_from_this();
    executing_ = false;
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        // Finished work keeps nothing alive.
        dependencies_.clear();
        // The handler is moved out and run after the lock is released. A handler that calls back
        // into this operation then does not block on mutex_.
        handler = std::move(finishHandler_);
        finishHandler_ = nullptr;
    }
    if (handler) handler();
}
