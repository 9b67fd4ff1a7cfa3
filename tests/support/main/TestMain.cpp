#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/foundation/LongMainThreadWait.h"
#include "platform/foundation/ProcessExit.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WorkerSideMutex.h"

namespace {

// The main thread never waits for a lock a worker holds across a library
// call: a test in which it would fails, whatever it checks itself.
void failTheTest(const char* lockName) {
    ADD_FAILURE() << "the main thread would wait for " << lockName << ", held by another thread";
}

// Nor does it wait behind more than one short step of other work on a
// database's queue: a long job is cut into steps.
void failTheLongWait(const std::string& what) { ADD_FAILURE() << what; }

}  // namespace

// The tests' entry: as the program does, the process ends without tearing
// down the singletons that detached workers of the last test may still use.
// The desktop's session bus is never used: tests that need a bus start their own.
int main(int argc, char** argv) {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::testing::InitGoogleTest(&argc, argv);
    // The tests' own thread is the main one, as the program's is.
    platform::RunLoop::main();
    platform::WorkerSideMutex::setMainThreadWaitReporter(&failTheTest);
    platform::LongMainThreadWait::setReporter(&failTheLongWait);
    platform::endProcess(RUN_ALL_TESTS());
}
