/*
 * Checks LevelMeter's power in dB for chunks of 16-bit little-endian samples, where full scale
 * (-32768) is 0 dB and input with no whole sample gives kSilenceDb. It also checks that a meter
 * instance reports a level only while enabled and after a measurement.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/audio/LevelMeter.h"

using platform::LevelMeter;

namespace {

// Fills the chunk with bytes / 2 copies of one sample, low byte first.
std::string constantChunk(std::int16_t sample, std::size_t bytes = 1000) {
    std::string s(bytes, '\0');
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        s[i] = char(std::uint16_t(sample) & 0xff);
        s[i + 1] = char(std::uint16_t(sample) >> 8);
    }
    return s;
}

float db(const std::string& s) { return LevelMeter::powerDb(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

}  // namespace

TEST(LevelMeterTest, PowerOfConstantLevels) {
    struct Case { std::int16_t sample; float expected; };
    // Halving the amplitude costs about 6 dB: 16384 is half of full scale, and 20 * log10(0.5) =
    // -6.02.
    for (auto c : {Case{0, platform::kSilenceDb}, Case{-32768, 0.0f}, Case{16384, -6.02f}, Case{-3277, -20.0f},
                   Case{328, -40.0f}}) {
        EXPECT_NEAR(db(constantChunk(c.sample)), c.expected, 0.05) << c.sample;
    }
}

TEST(LevelMeterTest, SampleBytesAreLittleEndian) {
    std::string s = constantChunk(0);
    s[1] = char(0x40);  // first sample 0x4000 = 16384, the rest silent
    // One half-scale sample among 500 gives a mean square of 0.25 / 500 and an RMS of 0.5 /
    // sqrt(500), about -33 dB.
    EXPECT_NEAR(db(s), 20 * std::log10(0.5 / std::sqrt(500.0)), 0.05);
}

TEST(LevelMeterTest, ReportsOnlyWhileEnabled) {
    LevelMeter meter;
    std::string loud = constantChunk(16384);
    auto* bytes = reinterpret_cast<const std::uint8_t*>(loud.data());
    meter.measure(bytes, loud.size());
    // Measuring while disabled stores nothing.
    EXPECT_EQ(meter.averagePowerDb(), platform::kSilenceDb);
    meter.setEnabled(true);
    EXPECT_EQ(meter.averagePowerDb(), platform::kSilenceDb);  // nothing measured yet
    meter.measure(bytes, loud.size());
    EXPECT_NEAR(meter.averagePowerDb(), -6.02f, 0.05);
    meter.setEnabled(false);
    // Disabling makes the meter report silence again, even after a measurement.
    EXPECT_EQ(meter.averagePowerDb(), platform::kSilenceDb);
}

TEST(LevelMeterTest, EmptyInputIsSilence) {
    EXPECT_EQ(LevelMeter::powerDb(nullptr, 0), platform::kSilenceDb);
    std::string one(1, '\x7f');
    // A single byte holds no whole 16-bit sample, so it counts as empty.
    EXPECT_EQ(db(one), platform::kSilenceDb);
}
