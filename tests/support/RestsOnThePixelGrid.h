#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "platform/ui/TestDriver.h"

namespace testsupport {

// What a view found resting off the grid does to a test: fail it, or,
// for the screens whose views are not yet brought onto the grid (each such
// caller names them), be printed as a note.
enum class OffGrid { Fails, Noted };

// Fails the test for each view its driver found resting off the device's
// pixel grid after a settle step (each once): sizes taken from measured
// texts are rounded to device pixels where they are taken, so what rests
// off the grid is a fault of its own. With ZORVEK_REST_TALLY=FILE in the
// environment, adds a line "steps views off" to FILE, so a whole run can
// say how much it looked at.
inline void expectRestedOnThePixelGrid(const platform::TestDriver* driver, OffGrid off = OffGrid::Fails) {
    if (!driver) return;
    for (const auto& finding : driver->restFindings()) {
        if (off == OffGrid::Fails) ADD_FAILURE() << "rests off the pixel grid: " << finding;
        else std::cout << "note: rests off the pixel grid: " << finding << '\n';
    }
    if (const char* tally = std::getenv("ZORVEK_REST_TALLY")) {
        const auto& checks = driver->restChecks();
        std::ofstream(tally, std::ios::app) << checks.steps << ' ' << checks.views << ' ' << checks.off << '\n';
    }
}

}  // namespace testsupport
