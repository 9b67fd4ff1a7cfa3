#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "platform/ui/TestDriver.h"

namespace testsupport {

// Names each view its driver found resting off the device's pixel grid
// after a settle step (each once): a failure with ZORVEK_PIXEL_GRID_STRICT
// set, a printed note otherwise, while the layouts it still finds (sizes
// taken from measured texts) are brought onto the grid. With
// ZORVEK_REST_TALLY=FILE, adds a line "steps views off" to FILE, so a whole
// run can say how much it looked at.
inline void expectRestedOnThePixelGrid(const platform::TestDriver* driver) {
    if (!driver) return;
    const bool strict = std::getenv("ZORVEK_PIXEL_GRID_STRICT") != nullptr;
    for (const auto& finding : driver->restFindings()) {
        if (strict) ADD_FAILURE() << "rests off the pixel grid: " << finding;
        else std::cout << "note: rests off the pixel grid: " << finding << '\n';
    }
    if (const char* tally = std::getenv("ZORVEK_REST_TALLY")) {
        const auto& checks = driver->restChecks();
        std::ofstream(tally, std::ios::app) << checks.steps << ' ' << checks.views << ' ' << checks.off << '\n';
    }
}

}  // namespace testsupport
