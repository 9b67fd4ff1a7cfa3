#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/foundation/WorkerSideMutex.h"

namespace {

using platform::WorkerSideMutex;

// The check the tests' entry installs: the main thread that finds the lock
// held by a worker fails the test before it waits, and waits still.
TEST(WorkerSideMutexTest, TheMainThreadFindingTheLockHeldByAWorkerFailsTheTest) {
    WorkerSideMutex mutex("a worker's lock");
    const std::size_t before = WorkerSideMutex::mainThreadWaits();
    std::atomic<bool> held{false};
    std::thread worker([&] {
        mutex.lock();
        held = true;
        // Until the main thread has been seen waiting for it.
        while (WorkerSideMutex::mainThreadWaits() == before) std::this_thread::yield();
        mutex.unlock();
    });
    while (!held) std::this_thread::yield();
    EXPECT_NONFATAL_FAILURE(
        {
            mutex.lock();
            mutex.unlock();
        },
        "the main thread would wait for a worker's lock");
    worker.join();
    EXPECT_EQ(WorkerSideMutex::mainThreadWaits(), before + 1);
}

// A free lock, or one a worker waits for while the main thread holds it, is no fault.
TEST(WorkerSideMutexTest, AFreeLockAndAWorkerWaitingAreNoFault) {
    WorkerSideMutex mutex("a worker's lock");
    const std::size_t before = WorkerSideMutex::mainThreadWaits();
    mutex.lock();
    std::atomic<bool> taken{false};
    std::thread worker([&] {
        mutex.lock();
        taken = true;
        mutex.unlock();
    });
    mutex.unlock();
    worker.join();
    EXPECT_TRUE(taken);
    mutex.lock();
    mutex.unlock();
    EXPECT_EQ(WorkerSideMutex::mainThreadWaits(), before);
}

}  // namespace
