/*
 * Runs the main thread's queue of tasks and its timers, one turn at a time. post and addTimer may
 * come from any thread: they append under mutex_, notify wake_ and, off the main thread, call the
 * wake handler. runOnce takes the posted tasks as one batch, then fires due timers one by one,
 * each through runStep, which times it in thread CPU time and marks it as turn work for
 * LongMainThreadWait. run, runUntil and advance repeat runOnce and differ only in how they sleep
 * between turns. Tasks, timers, the wake handler and the turn observer are called without mutex_
 * held.
 */
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "platform/foundation/LongMainThreadWait.h"

namespace platform {

namespace {

// Thread CPU time, not wall time, so time the thread spends blocked or descheduled does not count
// toward longestStep.
Duration threadCpuTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::duration_cast<Duration>(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
}

}  // namespace

RunLoop& RunLoop::main() {
    static RunLoop loop;
    return loop;
}

// The constructing thread is the main thread until adoptCurrentThread names another.
RunLoop::RunLoop() : clock_(std::make_shared<SteadyClock>()), mainThread_(std::this_thread::get_id()) {}

std::shared_ptr<Clock> RunLoop::clock() const {
    std::lock_guard guard(mutex_);
    return clock_;
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
    std::lock_guard guard(mutex_);
    // A null clock falls back to a steady one; the notify wakes a run() or runUntil sleeping until
    // the old clock's timer time, so it works out its wake time again.
    clock_ = clock ? std::move(clock) : std::make_shared<SteadyClock>();
    wake_.notify_all();
}

std::shared_ptr<ManualClock> RunLoop::manualClock() const {
    return std::dynamic_pointer_cast<ManualClock>(clock());
}

bool RunLoop::isMainThread() const {
    std::lock_guard guard(mutex_);
    return std::this_thread::get_id() == mainThread_;
}

void RunLoop::adoptCurrentThread() {
    std::lock_guard guard(mutex_);
    mainThread_ = std::this_thread::get_id();
}

void RunLoop::post(Task task) {
    if (!task) return;
    {
        std::lock_guard guard(mutex_);
        tasks_.push_back(std::move(task));
        wake_.notify_all();
    }
    // Called after the lock is released: wakeFromOtherThread takes mutex_ again through
    // isMainThread, and std::mutex is not recursive.
    wakeFromOtherThread();
}

RunLoop::TimerId RunLoop::addTimer(TimePoint fireAt, Duration interval, Task task) {
    TimerId id;
    {
        std::lock_guard guard(mutex_);
        // Ids start at 1 and only grow, and timers_ is ordered by id, so walking it visits timers
        // in creation order; the task sits in a shared_ptr so runDueTimer can run it after letting
        // go of the lock and the entry.
        id = nextTimerId_++;
        timers_[id] = TimerEntry{fireAt, interval, std::make_shared<Task>(std::move(task))};
        wake_.notify_all();
    }
    wakeFromOtherThread();
    return id;
}

void RunLoop::setWakeHandler(std::function<void()> handler) {
    std::lock_guard guard(mutex_);
    // Kept behind a shared_ptr to a const function, so a caller copies it under the lock and calls
    // it outside; a handler replaced meanwhile stays alive until that call ends.
    wakeHandler_ = handler ? std::make_shared<const std::function<void()>>(std::move(handler)) : nullptr;
}

void RunLoop::setTurnObserver(std::function<void(bool ranWork)> observer) {
    std::lock_guard guard(mutex_);
    turnObserver_ = observer ? std::make_shared<const std::function<void(bool)>>(std::move(observer)) : nullptr;
}

void RunLoop::wakeFromOtherThread() {
    // isMainThread takes mutex_, so this must be called without it held.
    if (isMainThread()) return;
    std::shared_ptr<const std::function<void()>> handler;
    {
        std::lock_guard guard(mutex_);
        handler = wakeHandler_;
    }
    if (handler) (*handler)();
}

std::vector<Duration> RunLoop::repeatingTimerIntervals() const {
    std::lock_guard lock(mutex_);
    std::vector<Duration> intervals;
    for (const auto& [id, timer] : timers_)
        if (timer.interval > Duration::zero()) intervals.push_back(timer.interval);
    return intervals;
}

std::optional<TimePoint> RunLoop::nextTimerFireTime() const {
    std::lock_guard guard(mutex_);
    TimePoint at{};
    if (!nextTimerDue(at)) return std::nullopt;
    return at;
}

void RunLoop::cancelTimer(TimerId id) {
    // The entry's task may hold the last reference to its Timer, whose destructor
    // cancels again; it is destroyed after the lock is released.
    std::shared_ptr<Task> dropped;
    // The guard is declared after dropped, so it is destroyed first: the lock is released before
    // the task goes.
    std::lock_guard guard(mutex_);
    if (auto it = timers_.find(id); it != timers_.end()) {
        dropped = std::move(it->second.task);
        timers_.erase(it);
    }
}

bool RunLoop::hasTimer(TimerId id) const {
    std::lock_guard guard(mutex_);
    return timers_.count(id) != 0;
}

// Caller holds mutex_. Gives the earliest fire time of all timers, due or not; false only when
// there are none.
bool RunLoop::nextTimerDue(TimePoint& at) const {
    bool found = false;
    for (const auto& [id, entry] : timers_) {
        if (!found || entry.fireAt < at) {
            at = entry.fireAt;
            found = true;
        }
    }
    return found;
}

bool RunLoop::runDueTimer() {
    std::shared_ptr<Task> task;
    {
        std::lock_guard guard(mutex_);
        TimePoint now = clock_->now();
        auto earliest = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            // Equal fire times keep the order in which the timers were made.
            if (it->second.fireAt <= now && (earliest == timers_.end() || it->second.fireAt < earliest->second.fireAt))
                earliest = it;
        }
        if (earliest == timers_.end()) return false;
        // The task is copied out so it stays alive if the timer is cancelled, or cancels itself,
        // while it runs.
        task = earliest->second.task;
        if (earliest->second.interval > Duration::zero()) {
            // A repeating timer keeps its own rhythm; missed beats are not replayed.
            TimePoint next = earliest->second.fireAt + earliest->second.interval;
            // Example: fireAt 100, interval 10; a turn at 105 sets the next beat to 110, but a
            // turn at 135 sets it to 145, so the missed beats at 110 to 130 give one firing, not
            // three.
            if (next <= now) next = now + earliest->second.interval;
            earliest->second.fireAt = next;
        } else {
            // A one-shot timer is gone before it runs, so hasTimer is already false inside its own
            // task.
            timers_.erase(earliest);
        }
    }
    runStep(*task);
    return true;
}

void RunLoop::runStep(Task& task) {
    const Duration started = threadCpuTime();
    // Lives across the task so that main-thread waits made inside it count toward the turn.
    LongMainThreadWait::InTurn turn;
    task();
    const Duration took = threadCpuTime() - started;
    std::lock_guard guard(mutex_);
    longestStep_ = std::max(longestStep_, took);
}

Duration RunLoop::longestStep() const {
    std::lock_guard guard(mutex_);
    return longestStep_;
}

void RunLoop::resetLongestStep() {
    std::lock_guard guard(mutex_);
    longestStep_ = {};
}

bool RunLoop::hasPendingTasks() const {
    std::lock_guard guard(mutex_);
    return !tasks_.empty();
}

bool RunLoop::runOnce() {
    std::deque<Task> batch;
    {
        std::lock_guard guard(mutex_);
        // Swapping the queue out means tasks posted while this batch runs wait for the next turn,
        // so a task that posts itself again cannot keep one turn going.
        batch.swap(tasks_);
    }
    bool ran = !batch.empty();
    for (auto& task : batch) runStep(task);
    // Timers fire one at a time so that one cancelled by an earlier one stays silent.
    int guardCount = 0;
    while (runDueTimer()) {
        ran = true;
        if (++guardCount > 10000) break;  // a zero-interval storm must not hang the loop
    }
    std::shared_ptr<const std::function<void(bool)>> observer;
    {
        std::lock_guard guard(mutex_);
        // Copied under the lock and called outside it, like the wake handler.
        observer = turnObserver_;
    }
    if (observer) (*observer)(ran);
    // The window draws and takes input between two turns: what the main
    // thread waited for before this point held this turn, not the next.
    if (isMainThread()) LongMainThreadWait::turnEnded();
    return ran;
}

bool RunLoop::runUntil(const std::function<bool()>& pred, Duration realTimeout) {
    auto realDeadline = std::chrono::steady_clock::now() + realTimeout;
    while (true) {
        runOnce();
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= realDeadline) return pred();
        std::unique_lock lock(mutex_);
        // A task posted during the turn runs at once, without sleeping.
        if (!tasks_.empty()) continue;
        // The sleep is capped at 5 ms of real time so pred, which may turn true without any post,
        // is polled; a real clock's earlier timer shortens it, while a ManualClock's timers are
        // skipped since they come due only when the clock is moved.
        auto wakeAt = std::min(realDeadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
        if (!manualClockLocked()) {
            TimePoint due;
            if (nextTimerDue(due) && due < wakeAt) wakeAt = due;
        }
        wake_.wait_until(lock, wakeAt);
    }
}

void RunLoop::advance(Duration d) {
    auto manual = manualClock();
    if (!manual) throw std::logic_error("RunLoop::advance needs a ManualClock");
    // Example: now 0, advance 10 s, timers at 3 s and 7 s: the clock is set to 3 and the turn
    // fires that timer, then to 7, then no timer is due by 10, so the clock goes to 10 and one
    // last turn runs what was posted; a timer repeating every 4 s from 3 fires at 3 and 7 only.
    TimePoint target = manual->now() + d;
    while (true) {
        runOnce();
        TimePoint due;
        bool found;
        {
            std::lock_guard guard(mutex_);
            found = nextTimerDue(due) && due <= target;
        }
        if (!found) break;
        manual->setNow(due);
    }
    manual->setNow(target);
    runOnce();
}

void RunLoop::run() {
    {
        std::lock_guard guard(mutex_);
        // Cleared at the start, so a stop() that came before run() is forgotten; stop is checked
        // only after a whole turn.
        stopRequested_ = false;
    }
    while (true) {
        runOnce();
        std::unique_lock lock(mutex_);
        if (stopRequested_) break;
        if (!tasks_.empty()) continue;
        TimePoint due;
        bool manual = manualClockLocked();
        // With a real clock the sleep ends at the next timer or at a notify from post, addTimer,
        // setClock or stop; with a ManualClock it polls every 5 ms; with a real clock and no
        // timers it waits for a notify alone.
        if (!manual && nextTimerDue(due))
            wake_.wait_until(lock, due);
        else if (manual)
            wake_.wait_for(lock, std::chrono::milliseconds(5));
        else
            wake_.wait(lock);
    }
}

void RunLoop::stop() {
    std::lock_guard guard(mutex_);
    stopRequested_ = true;
    wake_.notify_all();
}

void RunLoop::reset() {
    // What the tasks and timers hold is released after the lock, since their
    // destructors may post or cancel timers themselves.
    std::deque<Task> tasks;
    std::map<TimerId, TimerEntry> timers;
    {
        std::lock_guard guard(mutex_);
        tasks.swap(tasks_);
        timers.swap(timers_);
        stopRequested_ = false;
        longestStep_ = {};
    }
    // Also starts a fresh turn sum for LongMainThreadWait; the clock, the main thread and both
    // handlers are kept.
    if (isMainThread()) LongMainThreadWait::turnEnded();
}

}  // namespace platform
