/*
 * Puts two clocks behind one interface. SteadyClock reads the system's steady and wall clocks and
 * waits on the condition variable directly. ManualClock keeps its own time point and wall offset
 * under a mutex and polls its waiters.
 */
#include "platform/foundation/Clock.h"

#include <thread>

namespace platform {

TimePoint SteadyClock::now() const { return std::chrono::steady_clock::now(); }

double SteadyClock::secondsSince1970() const {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool SteadyClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            TimePoint deadline, const std::function<bool()>& pred) {
    return cv.wait_until(lock, deadline, pred);
}

// Manual time starts one hour past the steady clock's zero point; start_ marks that point so wall
// time can be worked out from elapsed manual time.
ManualClock::ManualClock(double wallSecondsSince1970)
    : now_(std::chrono::steady_clock::time_point{} + std::chrono::hours(1)),
      wallAtStart_(wallSecondsSince1970),
      start_(now_) {}

TimePoint ManualClock::now() const {
    std::lock_guard guard(mutex_);
    return now_;
}

double ManualClock::secondsSince1970() const {
    std::lock_guard guard(mutex_);
    return wallAtStart_ + toSeconds(now_ - start_);
}

bool ManualClock::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            TimePoint deadline, const std::function<bool()>& pred) {
    // Nobody notifies cv when manual time moves, so look again every
    // couple of milliseconds; the deadline itself is manual time.
    while (!pred()) {
        // At the deadline, pred() is checked once more, so a change that arrived during the last
        // poll still counts.
        if (now() >= deadline) return pred();
        cv.wait_for(lock, std::chrono::milliseconds(2));
    }
    return true;
}

void ManualClock::advance(Duration d) {
    std::lock_guard guard(mutex_);
    if (d > Duration::zero()) now_ += d;
}

void ManualClock::setNow(TimePoint t) {
    std::lock_guard guard(mutex_);
    if (t > now_) now_ = t;
}

void ManualClock::setSecondsSince1970(double wall) {
    std::lock_guard guard(mutex_);
    // Rebases the wall start so the current reading equals wall: with 10 s elapsed, setting 500
    // stores 490.
    wallAtStart_ = wall - toSeconds(now_ - start_);
}

}  // namespace platform
