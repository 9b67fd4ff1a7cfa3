/*
 * Checks that the account area's default routes, rather than the fixture's recording ones, push
 * the task and share screens of the other areas.
 */
#include <gtest/gtest.h>

#include "AccountScreenTestSupport.h"
#include "hall/VLMyShareViewController.h"
#include "shell/AreaWiring.h"
#include "tasks/VLMyTaskViewController.h"

namespace {

using AccountRoutesTest = accounttest::AccountScreenTest;

TEST_F(AccountRoutesTest, DefaultsOpenTheOtherAreasScreens) {
    auto wired = AreaWiring::accountRoutes();
    wired.openTasks(false, "200", "Her");
    // settle lets the push finish before the top screen is read.
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<VLMyTaskViewController>(topScreen()));
    wired.openShares("200", "Her");
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<VLMyShareViewController>(topScreen()));
}

}  // namespace
