/*
 * Wraps std::mutex so that a main-thread lock() which finds it held is counted and reported before
 * it blocks; the reporter and the count are shared by every instance.
 */
#include "platform/foundation/WorkerSideMutex.h"

#include <atomic>

#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {
std::atomic<WorkerSideMutex::MainThreadWaitReporter> reporter{nullptr};
std::atomic<std::size_t> waits{0};
}  // namespace

void WorkerSideMutex::lock() {
    // An uncontended lock is never reported.
    if (mutex_.try_lock()) return;
    if (RunLoop::main().isMainThread()) {
        waits.fetch_add(1);
        if (auto report = reporter.load()) report(name_);
    }
    mutex_.lock();
}

void WorkerSideMutex::setMainThreadWaitReporter(MainThreadWaitReporter next) { reporter.store(next); }

std::size_t WorkerSideMutex::mainThreadWaits() { return waits.load(); }

}  // namespace platform
