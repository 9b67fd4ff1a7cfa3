/*
 * Tests that GstPcmOutput plays queued PCM buffers at real pace once started. It calls the played
 * handler once per buffer and the state handler with true, then false. stop(false) lets the queued
 * buffers finish, while stop(true) ends at once and clears the position.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/audio/GstPcmOutput.h"
#include "support/PlatformTest.h"
#include "support/RealTimeBound.h"

using platform::GstPcmOutput;

class GstPcmOutputTest : public testsupport::PlatformTest {};

// The one test at real pace: 0.3 s of clip plays through the default output
// (a null sink on a machine without sound) and every buffer is reported.
TEST_F(GstPcmOutputTest, PlaysBuffersAtRealPaceAndStopsAfterTheLast) {
    auto out = GstPcmOutput::make();
    int played = 0;
    std::vector<bool> states;
    out->setHandlers([&] { ++played; }, [&](bool running) { states.push_back(running); });
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(out->enqueue(std::string(1600, char(i))));  // 0.1 s each
    // Before start nothing is playing, so there is no sample position yet.
    EXPECT_FALSE(out->currentSampleTime());
    ASSERT_TRUE(out->start());
    EXPECT_TRUE(out->sinkName() == "autoaudiosink" || out->sinkName() == "fakesink") << out->sinkName();
    ASSERT_TRUE(pumpUntil([&] { return played >= 1; }, testsupport::realTimeBound(5)));
    auto midway = out->currentSampleTime();
    ASSERT_TRUE(midway);
    // One 0.1 s buffer has played, so the position is at least that buffer's 800 samples.
    EXPECT_GE(*midway, 800);
    // This stop comes after the first buffer, yet played still reaches 3, so a non-immediate stop
    // lets every queued buffer play out.
    out->stop(false);
    ASSERT_TRUE(pumpUntil([&] { return !states.empty() && !states.back(); }, testsupport::realTimeBound(5)));
    EXPECT_EQ(played, 3);
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_FALSE(out->isRunning());
}

TEST_F(GstPcmOutputTest, ImmediateStopEndsAtOnceAndTheNullSinkCanBeForced) {
    auto out = GstPcmOutput::make(true);
    std::vector<bool> states;
    out->setHandlers(nullptr, [&](bool running) { states.push_back(running); });
    // Long enough that an immediate stop must cut it short rather than wait for it.
    ASSERT_TRUE(out->enqueue(std::string(16000 * 5, '\0')));  // 5 s, never played out here
    ASSERT_TRUE(out->start());
    EXPECT_EQ(out->sinkName(), "fakesink");
    out->stop(true);
    EXPECT_FALSE(out->isRunning());
    // An immediate stop drops the position at once, unlike the draining stop above.
    EXPECT_FALSE(out->currentSampleTime());
    ASSERT_TRUE(pumpUntil([&] { return states.size() == 2; }, testsupport::realTimeBound(5)));
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
}
