/*
 * Checks that an activity indicator moves one phase per step on the run loop's clock, and that
 * stopping it freezes the phase and hides it.
 */
#include "platform/ui/ActivityIndicator.h"

#include <gtest/gtest.h>

#include "support/PlatformTest.h"

using namespace platform;

namespace {

class ActivityIndicatorTest : public testsupport::PlatformTest {};

TEST_F(ActivityIndicatorTest, StepsOnTheRunLoopClockAndHidesWhenStopped) {
    auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicator::Style::Gray);
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_TRUE(spinner->isAnimating());
    // Three steps plus a millisecond: the extra millisecond makes sure the third step's time has
    // passed, so phase reads 3, not 2.
    advance(ActivityIndicator::kStepSeconds * 3 + 0.001);
    EXPECT_EQ(spinner->phase(), 3);
    spinner->stopAnimating();
    advance(1);
    EXPECT_EQ(spinner->phase(), 3);
    EXPECT_TRUE(spinner->isHidden());
}

}  // namespace
