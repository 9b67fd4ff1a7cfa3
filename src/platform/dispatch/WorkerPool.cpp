#include "platform/dispatch/WorkerPool.h"

#include <chrono>
#include <thread>

namespace platform {

namespace {
constexpr int kMaxThreads = 256;
constexpr auto kIdleLifetime = std::chrono::seconds(10);
}  // namespace

std::shared_ptr<WorkerPool> WorkerPool::shared() {
    // Worker threads hold the pool too, so it outlives static destruction
    // while they finish.
    static std::shared_ptr<WorkerPool> pool = std::make_shared<WorkerPool>();
    return pool;
}

void WorkerPool::submit(std::function<void()> work) {
    std::unique_lock lock(mutex_);
    work_.push_back(std::move(work));
    if (idle_ >= static_cast<int>(work_.size()) || threads_ >= kMaxThreads) {
        available_.notify_one();
        return;
    }
    ++threads_;
    lock.unlock();
    std::thread([self = shared_from_this()] { self->workerLoop(); }).detach();
}

void WorkerPool::workerLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
        if (work_.empty()) {
            ++idle_;
            bool got = available_.wait_for(lock, kIdleLifetime, [this] { return !work_.empty(); });
            --idle_;
            if (!got) {
                --threads_;
                return;
            }
        }
        auto work = std::move(work_.front());
        work_.pop_front();
        lock.unlock();
        work();
        // What the block captured goes before the pool's lock is taken again:
        // a destructor there may submit work of its own.
        work = nullptr;
        lock.lock();
    }
}

}  // namespace platform
