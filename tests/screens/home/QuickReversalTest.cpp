// Reversals a quick hand makes, each step on the manual clock.
#include <gtest/gtest.h>

#include "screens/home/AppRoadTestSupport.h"
#include "support/RealTimeBound.h"

namespace {
// Adds nothing to the road fixture; the startup and the driver's manual clock come from
// approad::AppRoadTest.
class QuickReversalTest : public approad::AppRoadTest {};
}  // namespace

TEST_F(QuickReversalTest, AListenCancelledAtOnceGivesTheTabBarBack) {
    ASSERT_TRUE(waitUntilReadyToListen());
    // A tap on the home tab item starts a listening run.
    auto listen = driver->tapTag(WexTabBarController::kItemTagBase + int(WexTabBarController::kHomeIndex));
    ASSERT_TRUE(listen.ok) << listen.error;
    // Only 0.05 s of manual time passes, so the cancel lands while the run has barely begun.
    driver->advance(0.05);
    auto cancel = driver->tapTag(VLMainViewController::kCancelButtonTag);
    ASSERT_TRUE(cancel.ok) << cancel.error;
    // A full second lets the cancel's animations finish before the tab bar is touched again.
    driver->advance(1);
    // kItemTagBase plus nothing is the first item, so a working tab bar must now report index 0.
    auto tab = driver->tapTag(WexTabBarController::kItemTagBase);
    EXPECT_TRUE(tab.ok) << tab.error;
    EXPECT_EQ(delegate->viewController()->selectedIndex(), 0u);
}
