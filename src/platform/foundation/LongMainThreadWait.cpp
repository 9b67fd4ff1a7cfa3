/*
 * Adds up the work the main thread waited on during one turn of its loop and reports once when
 * that total passes the given longest step. InTurn scopes mark a turn as being handled,
 * addWaitToTurn counts only while one is open, and turnEnded starts a fresh tally. The largest
 * running total seen is kept across turns until resetLongestTurn.
 */
#include "platform/foundation/LongMainThreadWait.h"

#include <algorithm>
#include <atomic>

namespace {

// Null drops reports; swapped atomically, so setReporter may race with report.
std::atomic<platform::LongMainThreadWait::Reporter> reporter{nullptr};

// The main thread's own: the waits of the turn running now.
struct Turn {
    int handling = 0;  // InTurn scopes open
    std::chrono::nanoseconds work{};
    long long waits = 0;
    bool reported = false;
};

Turn& turn() {
    static Turn instance;
    return instance;
}

std::chrono::nanoseconds& longestTurnSoFar() {
    static std::chrono::nanoseconds instance{};
    return instance;
}

// Truncates toward zero: 1.9 ms prints as 1.
long long wholeMs(std::chrono::nanoseconds d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace

platform::LongMainThreadWait::Reporter platform::LongMainThreadWait::setReporter(Reporter next) {
    return reporter.exchange(next);
}

void platform::LongMainThreadWait::report(const std::string& what) {
    if (auto report = reporter.load()) report(what);
}

void platform::LongMainThreadWait::addWaitToTurn(std::chrono::nanoseconds work, std::chrono::nanoseconds longest,
                                                 const std::string& where) {
    auto& now = turn();
    if (now.handling == 0) return;
    now.work += work;
    ++now.waits;
    longestTurnSoFar() = std::max(longestTurnSoFar(), now.work);
    // reported limits a turn to one report, however far later waits push work.
    if (now.reported || now.work <= longest) return;
    now.reported = true;
    report("one turn of the main loop waited " + std::to_string(now.waits) + " times (the last on " + where +
           ") for " + std::to_string(wholeMs(now.work)) + " ms of work in all, past the longest step (" +
           std::to_string(wholeMs(longest)) + " ms): hand the loop to the queue as one block, off the main thread");
}

platform::LongMainThreadWait::InTurn::InTurn() { ++turn().handling; }

platform::LongMainThreadWait::InTurn::~InTurn() { --turn().handling; }

void platform::LongMainThreadWait::turnEnded() {
    // handling survives the reset; zeroing it would let the enclosing InTurn's destructor drive it
    // negative.
    const int handling = turn().handling;
    turn() = Turn{};
    // A turn pumped from inside a task (a modal wait) ends inside it.
    turn().handling = handling;
}

std::chrono::nanoseconds platform::LongMainThreadWait::longestTurn() { return longestTurnSoFar(); }

void platform::LongMainThreadWait::resetLongestTurn() { longestTurnSoFar() = {}; }
