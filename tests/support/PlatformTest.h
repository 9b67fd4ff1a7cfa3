#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "support/RealTimeBound.h"

namespace testsupport {

// Each test gets a fresh main run loop on a manual clock, its own empty data
// root (removed afterwards), settings back to their defaults, user defaults
// read from that root, no notification observers, and texts from the source
// assets in the device's language.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    platform::RunLoop& loop() { return platform::RunLoop::main(); }
    void advance(double seconds) { loop().advanceSeconds(seconds); }
    // Runs the loop until pred holds or realSeconds have passed. As a wait,
    // leave the bound to its default or pass it through realTimeBound(): a
    // slow build must not run out of it.
    bool pumpUntil(const std::function<bool()>& pred, double realSeconds = realTimeBound(kWaitSeconds)) {
        return loop().runUntil(pred, platform::seconds(realSeconds));
    }

    std::shared_ptr<platform::ManualClock> clock;
    std::filesystem::path dataRoot;
};

}  // namespace testsupport
