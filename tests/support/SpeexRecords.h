#pragma once

// Speex records made as the recognition session makes them, for the tests,
// the stand-in's demo world and the benchmarks: whatever plays, uploads or
// decodes them meets the stream the program itself writes.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "SharedSdk/SpeexWrapper/SpeexWrapper.h"

namespace testsupport {

// Sets the encoder up as the session does: narrowband, complexity and
// quality 10. Returns what setQuality returns (0 on success).
inline int setUpSessionEncoder(SpeexWrapper& speex) {
    speex.encodeInit(SpeexWrapper::kModeNarrowband);
    return speex.setQuality(10, 10);
}

// The records of this PCM (8000 Hz, mono, signed 16-bit little-endian), a
// trailing part frame padded with silence.
inline std::string speexRecords(std::string_view pcm) {
    SpeexWrapper speex;
    setUpSessionEncoder(speex);
    std::string records;
    speex.encode(pcm, records, true);
    return records;
}

// A plain 440 Hz tone of this length in the same PCM, loud enough to hear.
inline std::string tonePcm(double seconds) {
    std::string pcm;
    const int samples = int(seconds * 8000);
    pcm.reserve(size_t(samples) * 2);
    for (int i = 0; i < samples; ++i) {
        const auto s = std::uint16_t(std::int16_t(8000 * std::sin(2 * M_PI * 440 * i / 8000.0)));
        pcm.push_back(char(s & 0xff));
        pcm.push_back(char(s >> 8));
    }
    return pcm;
}

}  // namespace testsupport
