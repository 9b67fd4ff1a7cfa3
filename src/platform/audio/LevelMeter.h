#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/audio/AudioFormat.h"

namespace platform {

// The input level of a capture source: the RMS power of the last chunk of
// S16LE samples in dB relative to full scale. Written on the capture thread,
// read from any other.
class LevelMeter {
public:
    static float powerDb(const std::uint8_t* bytes, std::size_t length);

    void setEnabled(bool enabled);
    bool enabled() const { return enabled_.load(); }
    void measure(const std::uint8_t* bytes, std::size_t length);
    float averagePowerDb() const;
    void reset();

private:
    std::atomic<bool> enabled_{false};
    std::atomic<float> level_{kSilenceDb};
};

}  // namespace platform
