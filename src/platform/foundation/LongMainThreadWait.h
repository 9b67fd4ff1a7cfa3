#pragma once

#include <chrono>
#include <string>

namespace platform {

// What holds the window on another thread's work for longer than one short
// step (about 50 ms of work), found by the code that does the work or makes
// the wait:
//   - a wait of the main thread behind other work (a database queue that
//     ran other blocks first);
//   - a block on a queue the main thread reads that ran past the step,
//     whether or not a wait met it (the next read would have);
//   - a turn of the main loop whose synchronous waits add up past the step:
//     a loop of short waits holds the window as one long wait does.
// The tests' entry installs a reporter that fails the running test; the
// program installs none, and the finders only count.
//
// Threads: the reporter may be called on any thread (a queue's thread
// reports its own long block). The turn's sum belongs to the main thread.
namespace LongMainThreadWait {

using Reporter = void (*)(const std::string& what);
// Gives the reporter installed before.
Reporter setReporter(Reporter reporter);
void report(const std::string& what);

// The main thread handles a turn's work while one lives: a task or a timer
// of the loop, an input event. A wait made outside one (a test's own calls
// between two turns, the program's start) belongs to no turn.
class InTurn {
public:
    InTurn();
    ~InTurn();
    InTurn(const InTurn&) = delete;
    InTurn& operator=(const InTurn&) = delete;
};

// On the main thread, after a synchronous wait on another thread's work:
// adds the work the wait covered (its own and what ran ahead of it) to the
// turn of the main loop running now, and reports the turn once when its
// waits add up past longest. where names what was waited on. A wait made
// outside any turn's work (InTurn) is not counted.
void addWaitToTurn(std::chrono::nanoseconds work, std::chrono::nanoseconds longest, const std::string& where);
// The main loop's turn ended (RunLoop::runOnce, or a loop reset): the
// window draws and takes input again, and the next turn's sum begins.
void turnEnded();
// The most work one turn's waits added up to (the turn running now
// included) since the last reset: how long the window stood still on them.
std::chrono::nanoseconds longestTurn();
void resetLongestTurn();

}  // namespace LongMainThreadWait

}  // namespace platform
