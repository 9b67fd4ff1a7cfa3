/*
 * Checks MeterTable's mapping from decibel levels to meter values between 0 and 1. The default
 * table matches MeterTable(-80, 400, 2.0f): 400 entries with a step of -80/399 dB. valueAt
 * truncates the level divided by that step to choose an entry; levels at or above 0 give 1, and
 * levels below -80 give 0.
 */
#include <gtest/gtest.h>

#include "recognition/MeterTable.h"

TEST(MeterTableTest, LevelsMapToTheirEntries) {
    MeterTable table(-80.0f, 400, 2.0f);
    struct Case { float db; float value; float tolerance; };
    // Each case pairs a level with its expected value and tolerance; the ends and the clamped
    // levels must match exactly.
    for (auto c : {Case{-80.0f, 0.0f, 1e-6f}, Case{-60.0f, 0.030f, 0.001f}, Case{-40.0f, 0.100f, 0.001f},
                   Case{-20.0f, 0.319f, 0.001f}, Case{-3.0f, 0.851f, 0.001f}, Case{-0.1f, 1.0f, 1e-6f},
                   Case{0.0f, 1.0f, 0.0f}, Case{6.0f, 1.0f, 0.0f}, Case{-80.01f, 0.0f, 0.0f},
                   Case{-160.0f, 0.0f, 0.0f}}) {
        EXPECT_NEAR(table.valueAt(c.db), c.value, c.tolerance) << c.db;
    }
}

TEST(MeterTableTest, EntriesFollowTheTruncatedIndex) {
    MeterTable table;
    struct Case { float db; std::size_t entry; };
    // For -3 dB, -3 divided by (-80/399) is 14.96, truncated to entry 14; for -20 dB, 99.75 gives
    // entry 99.
    for (auto c : {Case{-80, 399}, Case{-60, 299}, Case{-40, 199}, Case{-20, 99}, Case{-3, 14}, Case{-0.1f, 0}})
        EXPECT_EQ(table.valueAt(c.db), table.entry(c.entry)) << c.db;
    EXPECT_EQ(table.size(), 400u);
    EXPECT_FLOAT_EQ(table.decibelResolution(), -80.0f / 399.0f);
    EXPECT_FLOAT_EQ(table.entry(0), 1.0f);
    EXPECT_FLOAT_EQ(table.entry(399), 0.0f);
}
