#pragma once

#include <cstddef>

namespace platform {

// The one audio format of capture and voice clips: 8000 Hz, mono, signed
// 16-bit little-endian linear PCM, no header.
inline constexpr int kAudioSampleRate = 8000;
inline constexpr int kAudioChannels = 1;
inline constexpr int kAudioBytesPerSample = 2;
inline constexpr int kAudioBytesPerSecond = kAudioSampleRate * kAudioChannels * kAudioBytesPerSample;
// One capture chunk: 500 samples, 62.5 ms.
inline constexpr std::size_t kCaptureChunkBytes = 1000;
inline constexpr double kCaptureChunkSeconds = double(kCaptureChunkBytes) / kAudioBytesPerSecond;

// The level reported for digital silence (and before any audio arrived).
inline constexpr float kSilenceDb = -160.0f;

}  // namespace platform
