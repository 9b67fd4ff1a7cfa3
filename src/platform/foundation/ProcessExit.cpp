#include "platform/foundation/ProcessExit.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "platform/foundation/FlushOnExit.h"
#include "platform/foundation/SanitizerSupport.h"

namespace platform {

namespace {

std::atomic<bool> ending{false};
std::atomic<int> waiting{0};
// An end asked for again by the thread already ending (a flush that ends
// the process) goes on: it cannot wait for itself.
thread_local bool endingHere = false;

}  // namespace

int endsWaitingForTheEndUnderWay() { return waiting.load(); }

void endProcess(int code) {
    if (ending.exchange(true) && !endingHere) {
        // The end under way runs the user's queued writes and, on the main
        // thread, what follows them (a removed song's file goes once its row
        // is kept). Ending here at once would cut that short and leave the
        // files of rows already gone. That end ends the process; this one
        // only when that end is stuck.
        waiting.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::seconds(kPatienceForTheEndUnderWaySeconds));
    }
    endingHere = true;
    FlushOnExit::runAll();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // _Exit skips the sanitizers' own end-of-process work, so a sanitizer
    // build asks for it here: leaks found now fail the process.
    if (sanitizer::leaksFound() && code == 0) code = sanitizer::kFailureExitCode;
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace platform
