#pragma once

// What the recognition-road benchmarks measure against: a full pre-roll of
// voice-like audio, and the time bare libspeex (narrowband, complexity 10,
// quality 10, one 160-sample frame at a time) needs to encode it.

#include <benchmark/benchmark.h>
#include <speex/speex.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace benchroad {

inline constexpr int kSampleRate = 8000;
inline constexpr double kPreRollSeconds = 3.125;
using Clock = std::chrono::steady_clock;

// Voice-like audio: a few harmonics with a gliding pitch, a swell and noise,
// so the encoder works as hard as on real sound.
inline const std::string& preRoll() {
    static const std::string pcm = [] {
        const auto samples = static_cast<std::size_t>(kPreRollSeconds * kSampleRate);
        std::string out(samples * 2, '\0');
        uint32_t seed = 7;
        double phase = 0;
        for (std::size_t i = 0; i < samples; ++i) {
            const double t = double(i) / kSampleRate;
            phase += 2 * M_PI * (150 + 50 * std::sin(2 * M_PI * 0.9 * t)) / kSampleRate;
            seed = seed * 1103515245u + 12345u;
            const double noise = (double(seed >> 9) / double(1u << 23) - 0.5) * 1200;
            const double v = (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)) *
                                 (6000 * std::sin(phase) + 2000 * std::sin(2 * phase) + 900 * std::sin(3 * phase)) +
                             noise;
            const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0))));
            out[2 * i] = static_cast<char>(s & 0xff);
            out[2 * i + 1] = static_cast<char>(s >> 8);
        }
        return out;
    }();
    return pcm;
}

// One bare libspeex pass over the audio; returns the encoded byte count.
inline std::size_t bareEncode(const std::string& pcm) {
    void* state = speex_encoder_init(&speex_nb_mode);
    int complexity = 10, quality = 10, frameSize = 0;
    speex_encoder_ctl(state, SPEEX_SET_COMPLEXITY, &complexity);
    speex_encoder_ctl(state, SPEEX_SET_QUALITY, &quality);
    speex_encoder_ctl(state, SPEEX_GET_FRAME_SIZE, &frameSize);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<char> out(pcm.size());
    std::size_t written = 0;
    const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
    const std::size_t frames = pcm.size() / 2 / static_cast<std::size_t>(frameSize);
    for (std::size_t f = 0; f < frames; ++f) {
        speex_bits_reset(&bits);
        speex_encode_int(state, const_cast<int16_t*>(samples + f * frameSize), &bits);
        written += static_cast<std::size_t>(speex_bits_write(&bits, out.data() + written, frameSize * 2));
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(state);
    return written;
}

// The median of 15 bare encodes of the pre-roll, measured once per program.
inline double bareEncodeSeconds() {
    static const double seconds = [] {
        std::vector<double> runs;
        for (int i = 0; i < 15; ++i) {
            auto begin = Clock::now();
            benchmark::DoNotOptimize(bareEncode(preRoll()));
            runs.push_back(std::chrono::duration<double>(Clock::now() - begin).count());
        }
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
    }();
    return seconds;
}

}  // namespace benchroad
