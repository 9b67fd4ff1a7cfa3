#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace platform {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// Seconds as a double, the unit the application's time rules are written in.
inline Duration seconds(double s) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}
inline double toSeconds(Duration d) { return std::chrono::duration<double>(d).count(); }

// The source of time for every time rule of the program. The program runs on
// the steady clock; tests install a ManualClock and move time themselves.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Wall time, seconds since 1970-01-01 00:00 UTC.
    virtual double secondsSince1970() const = 0;
    // Waits on cv (with lock held) until pred() holds or the clock reaches
    // deadline; returns pred().
    virtual bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           TimePoint deadline, const std::function<bool()>& pred) = 0;
};

class SteadyClock final : public Clock {
public:
    TimePoint now() const override;
    double secondsSince1970() const override;
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   TimePoint deadline, const std::function<bool()>& pred) override;
};

// Time that moves only when told to. Waiters on other threads notice the move
// within a couple of milliseconds of real time.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double wallSecondsSince1970 = 1'700'000'000.0);
    TimePoint now() const override;
    double secondsSince1970() const override;
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   TimePoint deadline, const std::function<bool()>& pred) override;

    void advance(Duration d);
    void setNow(TimePoint t);  // never moves backwards
    void setSecondsSince1970(double wall);

private:
    mutable std::mutex mutex_;
    TimePoint now_;
    double wallAtStart_;
    TimePoint start_;
};

}  // namespace platform
