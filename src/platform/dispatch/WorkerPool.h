#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// Threads that run queue work. It grows when every thread is busy (a block
// may wait on a semaphore for long) and lets idle threads go after a while.
class WorkerPool : public std::enable_shared_from_this<WorkerPool> {
public:
    static std::shared_ptr<WorkerPool> shared();
    void submit(std::function<void()> work);

private:
    void workerLoop();

    std::mutex mutex_;
    std::condition_variable available_;
    std::deque<std::function<void()>> work_;
    int threads_ = 0;
    int idle_ = 0;
};

}  // namespace platform
