/*
 * Hands out queues of three kinds and runs their blocks. Main-queue blocks go to the main run
 * loop, concurrent blocks go straight to the shared worker pool, and serial blocks wait in a
 * per-queue deque that one pool task drains at a time. A thread-local stack records which queues
 * the current thread is running blocks for; isCurrent reads it, and sync uses it to refuse a
 * serial queue waiting on itself.
 */
#include "platform/dispatch/DispatchQueue.h"

#include <future>
#include <stdexcept>
#include <vector>

#include "platform/dispatch/DelayedScheduler.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {
// The queues whose blocks the current thread is running, innermost last.
thread_local std::vector<const DispatchQueue*> currentQueues;

// Pushes on construction and pops on destruction, so the stack stays balanced even when the block
// throws; nested scopes, such as a sync from inside another queue's block, stack up innermost
// last.
struct CurrentQueueScope {
    explicit CurrentQueueScope(const DispatchQueue* q) { currentQueues.push_back(q); }
    ~CurrentQueueScope() { currentQueues.pop_back(); }
};
}  // namespace

DispatchQueue::DispatchQueue(Private, Kind kind, std::string label)
    : kind_(kind), label_(std::move(label)), pool_(WorkerPool::shared()) {}

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
    // Built once on first call and kept for the process, so every call returns the same queue.
    static auto queue = std::make_shared<DispatchQueue>(Private{}, Kind::Main, "com.apple.main-thread");
    return queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global(Priority priority) {
    static auto high = std::make_shared<DispatchQueue>(Private{}, Kind::Concurrent, "global.high");
    static auto normal = std::make_shared<DispatchQueue>(Private{}, Kind::Concurrent, "global.default");
    static auto low = std::make_shared<DispatchQueue>(Private{}, Kind::Concurrent, "global.low");
    static auto background = std::make_shared<DispatchQueue>(Private{}, Kind::Concurrent, "global.background");
    // Default falls out of the switch to the default queue.
    switch (priority) {
        case Priority::High: return high;
        case Priority::Low: return low;
        case Priority::Background: return background;
        case Priority::Default: break;
    }
    return normal;
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label) {
    return std::make_shared<DispatchQueue>(Private{}, Kind::Serial, std::move(label));
}

std::shared_ptr<DispatchQueue> DispatchQueue::concurrent(std::string label) {
    return std::make_shared<DispatchQueue>(Private{}, Kind::Concurrent, std::move(label));
}

bool DispatchQueue::isCurrent() const {
    // The main queue answers by thread rather than by the scope stack: on the main thread it is
    // always current.
    if (kind_ == Kind::Main) return RunLoop::main().isMainThread();
    for (auto* q : currentQueues)
        if (q == this) return true;
    return false;
}

void DispatchQueue::async(Block block) {
    if (!block) return;
    switch (kind_) {
        case Kind::Main:
            RunLoop::main().post(std::move(block));
            return;
        case Kind::Concurrent:
            // The capture of self keeps the queue alive until the block has run, even when every
            // other owner has let it go.
            pool_->submit([self = shared_from_this(), block = std::move(block)] {
                CurrentQueueScope scope(self.get());
                block();
            });
            return;
        case Kind::Serial: {
            std::lock_guard guard(mutex_);
            pending_.push_back(std::move(block));
            // A drain task is already running or scheduled and will reach this block. Only the
            // first block into an idle queue submits one, which keeps blocks running one at a time
            // and in order.
            if (draining_) return;
            draining_ = true;
        }
            pool_->submit([self = shared_from_this()] { self->drainSerial(); });
            return;
    }
}

void DispatchQueue::drainSerial() {
    CurrentQueueScope scope(this);
    while (true) {
        Block block;
        {
            std::lock_guard guard(mutex_);
            // draining_ goes false under the same lock async takes, so a block pushed after this
            // check starts a new drain task and none is left unrun.
            if (pending_.empty()) {
                draining_ = false;
                return;
            }
            block = std::move(pending_.front());
            pending_.pop_front();
        }
        // Runs unlocked, so the block may itself async onto this queue; that block is just
        // appended and picked up by this loop.
        block();
    }
}

void DispatchQueue::sync(const Block& block) {
    if (!block) return;
    // In these cases the block runs on the calling thread with a scope pushed, so isCurrent holds
    // inside it.
    if (kind_ == Kind::Concurrent || (kind_ == Kind::Main && RunLoop::main().isMainThread())) {
        CurrentQueueScope scope(this);
        block();
        return;
    }
    // A block queued from inside the queue's own drain would wait forever behind the one that is
    // running, so this case is refused up front.
    if (kind_ == Kind::Serial && isCurrent())
        throw std::logic_error("sync on the serial queue '" + label_ + "' from itself would deadlock");
    std::promise<void> done;
    auto finished = done.get_future();
    // The references stay valid because finished.get() below does not return until the block has
    // run. An exception from the block is carried back and rethrown by get().
    async([&block, &done] {
        try {
            block();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

void DispatchQueue::after(Duration delay, Block block) {
    if (!block) return;
    if (kind_ == Kind::Main) {
        auto& loop = RunLoop::main();
        loop.addTimer(loop.now() + delay, Duration::zero(), std::move(block));
        return;
    }
    // The deadline is taken on the run loop's clock, so a manual clock in tests decides when it is
    // due; self is held until the block is handed to async.
    DelayedScheduler::shared()->schedule(RunLoop::main().now() + delay,
                                         [self = shared_from_this(), block = std::move(block)]() mutable {
                                             self->async(std::move(block));
                                         });
}

}  // namespace platform
