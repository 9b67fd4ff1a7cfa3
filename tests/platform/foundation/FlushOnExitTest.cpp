#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/FlushOnExit.h"

using platform::FlushOnExit;

TEST(FlushOnExitTest, RunsEachLiveFlushInOrderAndForgetsDroppedOnes) {
    std::vector<std::string> ran;
    auto first = FlushOnExit::add([&] { ran.push_back("first"); });
    auto dropped = FlushOnExit::add([&] { ran.push_back("dropped"); });
    auto second = FlushOnExit::add([&] { ran.push_back("second"); });
    dropped.reset();
    FlushOnExit::runAll();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    first.reset();
    second.reset();
    ran.clear();
    FlushOnExit::runAll();
    EXPECT_TRUE(ran.empty());
}
