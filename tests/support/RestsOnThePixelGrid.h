#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/ui/TestDriver.h"

namespace testsupport {

// Fails the test for each view its driver found resting off the device's
// pixel grid after a settle step (each once). With ZORVEK_REST_TALLY=FILE
// in the environment, adds a line "steps views off" to FILE, so a whole
// run can say how much it looked at.
inline void expectRestedOnThePixelGrid(const platform::TestDriver* driver) {
    if (!driver) return;
    for (const auto& finding : driver->restFindings()) ADD_FAILURE() << "rests off the pixel grid: " << finding;
    if (const char* tally = std::getenv("ZORVEK_REST_TALLY")) {
        const auto& checks = driver->restChecks();
        std::ofstream(tally, std::ios::app) << checks.steps << ' ' << checks.views << ' ' << checks.off << '\n';
    }
}

}  // namespace testsupport
