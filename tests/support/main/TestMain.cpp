#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/foundation/ProcessExit.h"

// The tests' entry: as the program does, the process ends without tearing
// down the singletons that detached workers of the last test may still use.
// The desktop's session bus is never used: tests that need a bus start their own.
int main(int argc, char** argv) {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::testing::InitGoogleTest(&argc, argv);
    platform::endProcess(RUN_ALL_TESTS());
}
