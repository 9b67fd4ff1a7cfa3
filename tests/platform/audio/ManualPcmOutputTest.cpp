/*
 * Drives a ManualPcmOutput by hand: tests queue byte buffers, start it, advance it with play(n) or
 * playQueued(), then pump the platform loop so the handlers set in SetUp run. The played counter
 * and the states list record those callbacks for comparison with expected sequences. Cases cover
 * ordered playback, draining versus immediate stop, pause holding the sample clock, refills queued
 * from the handler, and a failed start.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/ManualPcmOutput.h"
#include "support/PlatformTest.h"

using platform::ManualPcmOutput;

class ManualPcmOutputTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        out.setHandlers([this] { ++played; }, [this](bool running) { states.push_back(running); });
    }
    // Runs loop tasks until none is left, so the handler calls that play() or stop() caused have
    // been delivered before the checks.
    void pump() { while (loop().runOnce()) {} }
    ManualPcmOutput out;
    int played = 0;
    std::vector<bool> states;
};

TEST_F(ManualPcmOutputTest, PlaysQueuedBuffersInOrderAndReportsEachOne) {
    out.enqueue(std::string(4, 'a'));
    out.enqueue(std::string(6, 'b'));
    EXPECT_FALSE(out.currentSampleTime());
    ASSERT_TRUE(out.start());
    EXPECT_EQ(out.play(5), 5u);
    pump();
    EXPECT_EQ(played, 1);
    EXPECT_EQ(*out.currentSampleTime(), 2);  // 5 bytes is two whole samples and a half
    // Only 5 of the second buffer's 6 bytes remain after play(5), so asking for 100 plays 5.
    EXPECT_EQ(out.play(100), 5u);
    pump();
    EXPECT_EQ(played, 2);
    EXPECT_EQ(out.played(), "aaaabbbbbb");
    EXPECT_EQ(states, (std::vector<bool>{true}));
}

TEST_F(ManualPcmOutputTest, StopAfterQueuedPlaysOutFirstAndImmediateStopDrops) {
    out.enqueue(std::string(8, 'a'));
    out.start();
    out.stop(false);
    EXPECT_TRUE(out.isRunning());
    EXPECT_FALSE(out.enqueue("xx"));  // draining takes no more
    out.playQueued();
    pump();
    EXPECT_FALSE(out.isRunning());
    EXPECT_EQ(states, (std::vector<bool>{true, false}));

    out.enqueue(std::string(8, 'c'));
    out.start();
    out.play(2);
    out.stop(true);
    pump();
    EXPECT_FALSE(out.isRunning());
    EXPECT_EQ(out.queuedBytes(), 0u);
    EXPECT_EQ(out.played(), std::string(8, 'a') + "cc");
    EXPECT_EQ(states, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ManualPcmOutputTest, PauseHoldsTheSampleClockAndStartResumes) {
    out.enqueue(std::string(100, 'a'));
    out.start();
    out.play(40);
    out.pause();
    EXPECT_EQ(out.play(40), 0u);
    // The 40 bytes played before the pause, at 2 bytes a sample, give 20; the paused play(40)
    // added none.
    EXPECT_EQ(*out.currentSampleTime(), 20);
    out.start();
    EXPECT_EQ(out.play(40), 40u);
    EXPECT_EQ(*out.currentSampleTime(), 40);
    EXPECT_EQ(out.startCount(), 2);
}

TEST_F(ManualPcmOutputTest, RefillsQueuedByTheHandlerArePlayedByPlayQueued) {
    int refills = 2;
    out.setHandlers([&] { if (refills-- > 0) out.enqueue("rr"); }, nullptr);
    out.enqueue("aa");
    out.start();
    // 2 queued bytes plus two 2-byte refills give 6; the third finished buffer enqueues nothing.
    EXPECT_EQ(out.playQueued(), 6u);
    EXPECT_EQ(out.played(), "aarrrr");
}

TEST_F(ManualPcmOutputTest, AFailedStartLeavesItStopped) {
    out.failNextStart();
    EXPECT_FALSE(out.start());
    EXPECT_FALSE(out.isRunning());
    EXPECT_TRUE(out.start());
}
