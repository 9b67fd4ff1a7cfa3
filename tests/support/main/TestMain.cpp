#include <gtest/gtest.h>

#include "platform/foundation/ProcessExit.h"

// The tests' entry: as the program does, the process ends without tearing
// down the singletons that detached workers of the last test may still use.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    platform::endProcess(RUN_ALL_TESTS());
}
