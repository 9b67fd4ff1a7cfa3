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

// What a queue's blocks hand on when they have run may change a store, so
// the queues are run before the stores write, whatever order they came in.
TEST(FlushOnExitTest, QueuesRunBeforeTheStoresFlush) {
    std::vector<std::string> ran;
    auto store = FlushOnExit::add([&] { ran.push_back("store"); });
    auto queue = FlushOnExit::add([&] { ran.push_back("queue"); }, FlushOnExit::Stage::Queues);
    auto later = FlushOnExit::add([&] { ran.push_back("later store"); }, FlushOnExit::Stage::Stores);
    FlushOnExit::runAll();
    EXPECT_EQ(ran, (std::vector<std::string>{"queue", "store", "later store"}));
}

// A queue's block run at the end may be what first makes a store (a kept
// removal's done making the queue its recordings go on): that store's flush
// is added during the queues' stage and still runs before the process ends.
TEST(FlushOnExitTest, AFlushAddedWhileTheQueuesRunStillRuns) {
    std::vector<std::string> ran;
    FlushOnExit::Token madeAtTheEnd;
    auto queue = FlushOnExit::add(
        [&] {
            ran.push_back("queue");
            if (!madeAtTheEnd) madeAtTheEnd = FlushOnExit::add([&] { ran.push_back("made at the end"); });
        },
        FlushOnExit::Stage::Queues);
    FlushOnExit::runAll();
    EXPECT_EQ(ran, (std::vector<std::string>{"queue", "made at the end"}));
}
