/*
 * Computes the RMS power of 16-bit little-endian PCM chunks in dB relative to full scale. It keeps
 * the latest value in atomics, so the capture thread writes while other threads read. While
 * metering is disabled, the reading stays at kSilenceDb.
 */
#include "platform/audio/LevelMeter.h"

#include <algorithm>
#include <cmath>

namespace platform {

float LevelMeter::powerDb(const std::uint8_t* bytes, std::size_t length) {
    // An odd trailing byte is ignored.
    std::size_t samples = length / 2;
    if (!bytes || samples == 0) return kSilenceDb;
    double sum = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        // Little-endian regardless of the host.
        auto value = static_cast<std::int16_t>(std::uint16_t(bytes[2 * i]) | (std::uint16_t(bytes[2 * i + 1]) << 8));
        double x = value / 32768.0;
        sum += x * x;
    }
    // Example: every sample 16384 gives x = 0.5 and a mean square of 0.25, so 10·log10(0.25) ≈
    // -6.02 dB.
    double meanSquare = sum / double(samples);
    if (meanSquare <= 0) return kSilenceDb;
    // Very quiet but non-zero input is floored at kSilenceDb.
    return std::max(kSilenceDb, float(10.0 * std::log10(meanSquare)));
}

void LevelMeter::setEnabled(bool enabled) {
    enabled_.store(enabled);
    if (!enabled) level_.store(kSilenceDb);
}

void LevelMeter::measure(const std::uint8_t* bytes, std::size_t length) {
    if (enabled_.load()) level_.store(powerDb(bytes, length));
}

float LevelMeter::averagePowerDb() const { return enabled_.load() ? level_.load() : kSilenceDb; }

void LevelMeter::reset() { level_.store(kSilenceDb); }

}  // namespace platform
