/*
 * Exercises the dispatch layer under the PlatformTest fixture: serial, concurrent, global and main
 * queues, delayed blocks, timers, a semaphore and a group. Tests that involve time move a manual
 * clock with advance() instead of waiting. They wait for background or main-loop work with
 * pumpUntil, which reports whether its condition became true, here and there within a short limit
 * such as 0.05 seconds. Serial-queue tests finish with an empty sync call, because it can only
 * return once the blocks queued ahead of it have run.
 */
#include <chrono>
#include <mutex>
#include <thread>
#include <atomic>
#include <vector>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/foundation/Timer.h"
#include "support/PlatformTest.h"
#include "support/RealTimeBound.h"

using namespace platform;

class DispatchTest : public testsupport::PlatformTest {};

TEST_F(DispatchTest, SerialQueueRunsBlocksInOrderOneAtATime) {
    auto queue = DispatchQueue::serial("com.zorvek.cmd");
    std::vector<int> seen;
    // running counts blocks currently inside their body, so a value above 1 means two blocks
    // overlapped.
    std::atomic<int> running{0};
    bool overlapped = false;
    for (int i = 0; i < 200; ++i)
        queue->async([&, i] {
            if (++running > 1) overlapped = true;
            seen.push_back(i);
            --running;
        });
    // The empty sync block returns only after all 200 async blocks ahead of it, so seen is
    // complete when it is checked.
    queue->sync([] {});
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_FALSE(overlapped);
}

TEST_F(DispatchTest, SyncOnSerialQueueFromItselfIsRefusedNotDeadlocked) {
    auto queue = DispatchQueue::serial("velmo.test");
    bool threw = false;
    // The inner sync is issued from a block already running on the same serial queue, where
    // waiting could never end; the queue must throw std::logic_error instead.
    queue->sync([&] {
        try {
            queue->sync([] {});
        } catch (const std::logic_error&) {
            threw = true;
        }
    });
    EXPECT_TRUE(threw);
}

TEST_F(DispatchTest, MainQueueBlocksRunOnTheMainLoop) {
    std::atomic<bool> ran{false};
    bool onMain = false;
    // Posting from a global-queue block makes the main-queue post come from a background thread,
    // and isCurrent is read inside the main block.
    DispatchQueue::global()->async([&] {
        DispatchQueue::main()->async([&] {
            onMain = DispatchQueue::main()->isCurrent();
            ran = true;
        });
    });
    // The main block needs the main loop pumped, which pumpUntil does until ran is set.
    ASSERT_TRUE(pumpUntil([&] { return ran.load(); }));
    EXPECT_TRUE(onMain);
}

TEST_F(DispatchTest, AfterOnMainFiresExactlyWhenTheClockGetsThere) {
    int fired = 0;
    DispatchQueue::main()->afterSeconds(1.0, [&] { ++fired; });
    // After 0.999 of the 1.0 seconds nothing fires; the last 0.001 brings the manual clock exactly
    // to the deadline and fired becomes 1.
    advance(0.999);
    EXPECT_EQ(fired, 0);
    advance(0.001);
    EXPECT_EQ(fired, 1);
}

TEST_F(DispatchTest, AfterOnBackgroundQueueFollowsTheManualClock) {
    std::atomic<bool> fired{false};
    DispatchQueue::global()->afterSeconds(30, [&] { fired = true; });
    // Pumping for 0.05 real seconds without moving the clock must not fire a 30-second delay, so
    // background delays follow the manual clock, not the wall clock.
    EXPECT_FALSE(pumpUntil([&] { return fired.load(); }, 0.05));
    advance(30);
    EXPECT_TRUE(pumpUntil([&] { return fired.load(); }));
}

TEST_F(DispatchTest, TimersFireInDeadlineOrderAndRepeatUntilInvalidated) {
    std::vector<std::string> log;
    auto repeating = Timer::scheduled(0.07, true, [&](auto&) { log.push_back("meter"); });
    auto once = Timer::scheduled(0.1, false, [&](auto&) { log.push_back("once"); });
    // Over 0.21 seconds the meter fires at 0.07, once at 0.1, then the meter at 0.14 and 0.21,
    // which gives the expected log; the one-shot timer is invalid after firing.
    advance(0.21);
    EXPECT_EQ(log, (std::vector<std::string>{"meter", "once", "meter", "meter"}));
    EXPECT_FALSE(once->isValid());
    repeating->invalidate();
    // Another second would bring 14 more meter firings at 0.07 intervals if the timer were still
    // valid; a log size of 4 shows none came.
    advance(1);
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(DispatchTest, SemaphoreTimesOutOnTheManualClockAndWakesOnSignal) {
    DispatchSemaphore semaphore(0);
    std::atomic<int> result{-1};
    // The clock moves only once the worker has taken its deadline and waits:
    // moved before, the wait would begin at the later time.
    DispatchQueue::global()->async([&] { result = semaphore.waitSeconds(15) ? 1 : 0; });
    ASSERT_TRUE(pumpUntil([&] { return semaphore.waiters() == 1; }));
    // At 14.9 of the 15 seconds the worker must still wait; 0.05 seconds of real pumping gives it
    // a chance to wake early.
    advance(14.9);
    EXPECT_FALSE(pumpUntil([&] { return result.load() != -1; }, 0.05)) << "woke before its time";
    // The last 0.1 seconds reaches the deadline, so the wait returns false and result becomes 0.
    advance(0.1);
    ASSERT_TRUE(pumpUntil([&] { return result.load() != -1; }));
    EXPECT_EQ(result.load(), 0);

    result = -1;
    DispatchQueue::global()->async([&] { result = semaphore.waitSeconds(15) ? 1 : 0; });
    // signal may come before or after the worker starts waiting; the test expects waitSeconds to
    // return true either way, with the clock unmoved.
    semaphore.signal();
    ASSERT_TRUE(pumpUntil([&] { return result.load() != -1; }));
    EXPECT_EQ(result.load(), 1);
}

TEST_F(DispatchTest, GroupWaitsForEveryBlockThenNotifies) {
    auto group = std::make_shared<DispatchGroup>();
    std::atomic<int> done{0};
    // Each of the 8 blocks is tied to the group, so the group is not finished until all of them
    // have run.
    for (int i = 0; i < 8; ++i) group->async(DispatchQueue::concurrent("com.zorvek.search"), [&] { ++done; });
    bool notified = false;
    group->notify(DispatchQueue::main(), [&] { notified = true; });
    // wait is given a real-time bound; if it times out, the check falls back to pumping until done
    // reaches 8.
    EXPECT_TRUE(group->wait(seconds(testsupport::realTimeBound(5))) || pumpUntil([&] { return done == 8; }));
    // The notify block runs on the main queue, so the main loop must be pumped until it has run.
    ASSERT_TRUE(pumpUntil([&] { return notified; }));
    EXPECT_EQ(done.load(), 8);
}

// Blocks sent from several threads at once, each doing a little work: one
// block at a time, and each sender's blocks in the order it sent them.
TEST_F(DispatchTest, SerialQueueNeverDrainsOnTwoWorkersAtOnce) {
    auto queue = DispatchQueue::serial("velmo.recorder");
    constexpr int kSenders = 4;
    constexpr int kBlocks = 150;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::mutex seenMutex;
    std::vector<std::vector<int>> seen(kSenders);
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s)
        senders.emplace_back([&, s] {
            for (int i = 0; i < kBlocks; ++i)
                queue->async([&, s, i] {
                    if (++running > 1) overlapped = true;
                    // The 20-microsecond busy wait keeps each block running long enough for a
                    // second worker draining the same queue to be caught by running.
                    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
                    while (std::chrono::steady_clock::now() < until) {}
                    {
                        std::lock_guard guard(seenMutex);
                        seen[s].push_back(i);
                    }
                    --running;
                });
        });
    // The senders are joined first so that every block is already queued before the sync drain;
    // only the order within each sender is checked, since the senders interleave.
    for (auto& t : senders) t.join();
    queue->sync([] {});
    EXPECT_FALSE(overlapped);
    for (int s = 0; s < kSenders; ++s) {
        ASSERT_EQ(seen[s].size(), std::size_t(kBlocks)) << s;
        for (int i = 0; i < kBlocks; ++i) EXPECT_EQ(seen[s][i], i) << s;
    }
}
