#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"

namespace platform {

// The main thread's loop: main-queue tasks and timers, in the order they are
// due. Time comes from its Clock, so a test that installs a ManualClock steps
// timers with advance() and never sleeps.
class RunLoop {
public:
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    static RunLoop& main();

    std::shared_ptr<Clock> clock() const;
    TimePoint now() const { return clock()->now(); }
    void setClock(std::shared_ptr<Clock> clock);
    // The manual clock when one is installed, else nullptr.
    std::shared_ptr<ManualClock> manualClock() const;

    // The main thread is the one that made the loop, or the last one to adopt it.
    bool isMainThread() const;
    void adoptCurrentThread();

    // Thread-safe; tasks run in the order posted.
    void post(Task task);

    // interval zero: fires once. Thread-safe.
    TimerId addTimer(TimePoint fireAt, Duration interval, Task task);
    void cancelTimer(TimerId id);
    bool hasTimer(TimerId id) const;

    // Runs the tasks posted so far and the timers that are due; true if anything ran.
    bool runOnce();
    // Pumps until pred() holds or timeout of real time passes; returns pred().
    bool runUntil(const std::function<bool()>& pred, Duration realTimeout = std::chrono::seconds(10));
    // Moves the manual clock forward by d, firing every timer due on the way at
    // its own time, and running the tasks they post. Needs a ManualClock.
    void advance(Duration d);
    void advanceSeconds(double s) { advance(seconds(s)); }

    // The intervals of the repeating timers now registered: what keeps
    // waking the loop while nothing else happens.
    std::vector<Duration> repeatingTimerIntervals() const;

    // Whether tasks wait to run (posted and not yet run).
    bool hasPendingTasks() const;
    // When the earliest timer is due; nullopt without timers.
    std::optional<TimePoint> nextTimerFireTime() const;
    // Called (on the posting thread) when another thread posts a task or adds
    // a timer, so a loop that sleeps elsewhere (a window waiting for input)
    // can wake up for it. Set from the main thread.
    void setWakeHandler(std::function<void()> handler);
    // Called on the main thread after each runOnce(), with whether it ran
    // anything: what draws frames where no window does (a check of the
    // frames in a headless run) follows the loop's turns through it.
    void setTurnObserver(std::function<void(bool ranWork)> observer);

    // The main thread's CPU time in its longest task or timer since the last
    // reset: how long the screen would have stood still. CPU time, so that
    // a busy machine's waits do not count.
    Duration longestStep() const;
    void resetLongestStep();

    void run();   // until stop()
    void stop();  // thread-safe

    // Drops every task and timer (a fresh loop for the next test).
    void reset();

private:
    RunLoop();
    struct TimerEntry {
        TimePoint fireAt;
        Duration interval;
        std::shared_ptr<Task> task;
    };
    bool runDueTimer();  // fires the earliest due timer, if any
    bool nextTimerDue(TimePoint& at) const;
    bool manualClockLocked() const { return dynamic_cast<ManualClock*>(clock_.get()) != nullptr; }

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<Clock> clock_;
    std::deque<Task> tasks_;
    std::map<TimerId, TimerEntry> timers_;
    TimerId nextTimerId_ = 1;
    std::thread::id mainThread_;
    bool stopRequested_ = false;
    std::shared_ptr<const std::function<void()>> wakeHandler_;
    std::shared_ptr<const std::function<void(bool)>> turnObserver_;
    void wakeFromOtherThread();
    // Runs one task or timer on the main thread, timing it.
    void runStep(Task& task);
    Duration longestStep_{};
};

}  // namespace platform
