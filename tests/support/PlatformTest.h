#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace testsupport {

// A fresh main run loop on a manual clock for each test.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    platform::RunLoop& loop() { return platform::RunLoop::main(); }
    void advance(double seconds) { loop().advanceSeconds(seconds); }
    bool pumpUntil(const std::function<bool()>& pred, double realSeconds = 10) {
        return loop().runUntil(pred, platform::seconds(realSeconds));
    }

    std::shared_ptr<platform::ManualClock> clock;
};

}  // namespace testsupport
