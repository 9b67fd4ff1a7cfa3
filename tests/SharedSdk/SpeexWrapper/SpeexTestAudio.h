/*
 * A repeatable synthetic signal to feed the encoder, and a loudness measure to compare it with
 * decoded output.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace speextest {

// Deterministic voice-like PCM (8000 Hz, signed 16-bit little-endian): a
// few harmonics with a slow amplitude swell.
inline std::string tone(size_t samples, double baseHz = 220.0) {
    std::string pcm(samples * 2, '\0');
    for (size_t i = 0; i < samples; ++i) {
        const double t = double(i) / 8000.0;
        // The swell runs between 0.6 and 1.0 three times a second. The harmonics peak at 6000 +
        // 3000 + 1500 = 10500, inside the signed 16-bit range.
        const double swell = 0.6 + 0.4 * std::sin(2 * M_PI * 3 * t);
        const double v = swell * (6000 * std::sin(2 * M_PI * baseHz * t) + 3000 * std::sin(2 * M_PI * 2 * baseHz * t) +
                                  1500 * std::sin(2 * M_PI * 3 * baseHz * t));
        // Casting through int16_t and then uint16_t keeps the two's-complement bits, which are
        // written low byte first.
        const auto s = uint16_t(int16_t(std::lround(v)));
        pcm[2 * i] = char(s & 0xff);
        pcm[2 * i + 1] = char(s >> 8);
    }
    return pcm;
}

inline double rms(const std::string& pcm, size_t fromSample, size_t toSample) {
    double sum = 0;
    size_t n = 0;
    // Stops at toSample or at the last whole sample in the buffer. If no samples were counted, the
    // result is 0.
    for (size_t i = fromSample; i < toSample && 2 * i + 1 < pcm.size(); ++i, ++n) {
        const auto s = int16_t(uint16_t(uint8_t(pcm[2 * i])) | uint16_t(uint8_t(pcm[2 * i + 1]) << 8));
        sum += double(s) * s;
    }
    return n ? std::sqrt(sum / double(n)) : 0;
}

}  // namespace speextest
