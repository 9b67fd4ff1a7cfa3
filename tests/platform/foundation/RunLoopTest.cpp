#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/foundation/Timer.h"
#include "support/PlatformTest.h"

using namespace platform;

class RunLoopTest : public testsupport::PlatformTest {};

TEST_F(RunLoopTest, TimerInvalidatedByAnEarlierTimerDueAtTheSameTimeDoesNotFire) {
    std::vector<std::string> log;
    std::shared_ptr<Timer> second;
    auto first = Timer::scheduled(1, false, [&](auto&) {
        log.push_back("first");
        second->invalidate();
    });
    second = Timer::scheduled(1, false, [&](auto&) { log.push_back("second"); });
    advance(2);
    EXPECT_EQ(log, std::vector<std::string>{"first"});
}

TEST_F(RunLoopTest, RunUntilGivesFalseWhenRealTimeRunsOut) {
    // A timer due on the manual clock cannot satisfy the wait, as the clock never moves.
    bool fired = false;
    auto timer = Timer::scheduled(0.001, false, [&](auto&) { fired = true; });
    EXPECT_FALSE(pumpUntil([&] { return fired; }, 0.02));
    EXPECT_FALSE(fired);
}

TEST_F(RunLoopTest, AdvanceFiresARepeatingTimerOncePerInterval) {
    for (int n : {1, 5, 60}) {
        int count = 0;
        auto timer = Timer::scheduled(1, true, [&](auto&) { ++count; });
        advance(n);
        EXPECT_EQ(count, n) << n;
        timer->invalidate();
    }
}

TEST_F(RunLoopTest, ResetDropsPendingTimersWhoseOwnersLetGo) {
    // The loop holds the only reference, so dropping its entry destroys the
    // Timer, which cancels itself on the same loop.
    Timer::scheduled(5, false, [](auto&) {});
    Timer::scheduled(1, true, [](auto&) {});
    loop().reset();
    int fired = 0;
    auto timer = Timer::scheduled(1, false, [&](auto&) { ++fired; });
    advance(10);
    EXPECT_EQ(fired, 1);
}

// The clock jumps (a machine that slept, a test that moves the manual clock in
// one step): a repeating timer fires once for all the beats it missed. Its
// next beat stays on its rhythm when that beat is still ahead, else it comes
// one interval after the jump.
TEST_F(RunLoopTest, ARepeatingTimerFiresOnceAfterAClockJump) {
    struct Case { double jump; double nextIn; };
    for (const Case c : {Case{1.5, 0.5}, Case{2.5, 1}, Case{5.5, 1}, Case{60.25, 1}}) {
        SCOPED_TRACE(c.jump);
        int count = 0;
        auto timer = Timer::scheduled(1, true, [&](auto&) { ++count; });
        clock->advance(platform::seconds(c.jump));
        while (loop().runOnce()) {}
        EXPECT_EQ(count, 1) << "missed beats are not replayed";
        advance(c.nextIn - 0.1);
        EXPECT_EQ(count, 1);
        advance(0.1);
        EXPECT_EQ(count, 2);
        timer->invalidate();
    }
}

TEST_F(RunLoopTest, WorkFromAnotherThreadWakesASleepingWindowLoopAndTheNextTimerIsKnown) {
    auto& loop = RunLoop::main();
    EXPECT_FALSE(loop.nextTimerFireTime());
    std::atomic<int> wakes{0};
    loop.setWakeHandler([&] { ++wakes; });
    loop.post([] {});  // the main thread's own work needs no waking
    loop.addTimer(loop.now() + seconds(3), {}, [] {});
    EXPECT_EQ(wakes, 0);
    std::thread([&] {
        loop.post([] {});
        loop.addTimer(loop.now() + seconds(5), {}, [] {});
    }).join();
    EXPECT_EQ(wakes, 2);
    ASSERT_TRUE(loop.nextTimerFireTime());
    EXPECT_EQ(*loop.nextTimerFireTime(), loop.now() + seconds(3));
    loop.setWakeHandler(nullptr);
    std::thread([&] { loop.post([] {}); }).join();
    EXPECT_EQ(wakes, 2);
}
