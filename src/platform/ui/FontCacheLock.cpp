/*
 * Wraps one process-wide recursive mutex. A constructor whose try_lock fails counts itself in
 * waitingThreads while it blocks, and a thread-local depth lets heldByThisThread answer correctly
 * for nested holds.
 */
#include "platform/ui/FontCacheLock.h"

#include <atomic>
#include <mutex>

namespace platform::textlayout {

namespace {

std::recursive_mutex& fontCacheMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::atomic<int> waitingThreads{0};
thread_local int heldHere = 0;

}  // namespace

FontCacheLock::FontCacheLock() {
    if (!fontCacheMutex().try_lock()) {
        ++waitingThreads;
        fontCacheMutex().lock();
        --waitingThreads;
    }
    ++heldHere;
}

FontCacheLock::~FontCacheLock() {
    --heldHere;
    fontCacheMutex().unlock();
}

bool FontCacheLock::heldByThisThread() { return heldHere > 0; }

int FontCacheLock::waiting() { return waitingThreads.load(); }

}  // namespace platform::textlayout
