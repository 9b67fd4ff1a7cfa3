#pragma once

#include <cstddef>
#include <mutex>

namespace platform {

// A mutex that only workers may hold for long (a lock held across a call
// into a library that can block, such as a pipeline's state change): the
// main thread never waits for it. On the main thread lock() tries first;
// when another thread holds the lock, the wait is reported before it is
// made, so a test in which the main thread would wait for a worker fails
// (the tests' entry installs a reporter that fails the running test). The
// program installs none and only counts.
class WorkerSideMutex {
public:
    explicit WorkerSideMutex(const char* name) : name_(name) {}
    WorkerSideMutex(const WorkerSideMutex&) = delete;
    WorkerSideMutex& operator=(const WorkerSideMutex&) = delete;

    void lock();
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

    // Called on the main thread, before it waits, with the lock's name.
    using MainThreadWaitReporter = void (*)(const char* lockName);
    static void setMainThreadWaitReporter(MainThreadWaitReporter reporter);
    // How many times the main thread found such a lock held by another thread.
    static std::size_t mainThreadWaits();

private:
    const char* name_;
    std::mutex mutex_;
};

}  // namespace platform
