/*
 * Builds the whole WAV file in memory as one string, a 44-byte little-endian header followed by
 * interleaved samples, then writes it to disk in a single call.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace audiotest {

// Writes a 16-bit PCM WAV file of a sine tone (the same on every channel),
// so tests make their audio themselves.
inline bool writeSineWav(const std::filesystem::path& path, int sampleRate, int channels, double seconds,
                         double frequency, double amplitude) {
    // The frame count is truncated, not rounded: 0.5 s at 44100 Hz gives 22050 frames.
    auto frames = static_cast<std::uint32_t>(seconds * sampleRate);
    std::uint32_t dataBytes = frames * std::uint32_t(channels) * 2;
    std::string out;
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff)); };
    auto u16 = [&](std::uint16_t v) { out.push_back(char(v & 0xff)); out.push_back(char(v >> 8)); };
    out += "RIFF";
    // The RIFF size counts everything after its own first 8 bytes: the remaining 36 header bytes
    // plus the sample data.
    u32(36 + dataBytes);
    out += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(std::uint16_t(channels));
    u32(std::uint32_t(sampleRate));
    // Byte rate is frames per second times bytes per frame: 44100 Hz in stereo gives 176400.
    u32(std::uint32_t(sampleRate * channels * 2));
    u16(std::uint16_t(channels * 2));
    u16(16);
    out += "data";
    u32(dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        double x = amplitude * std::sin(2 * M_PI * frequency * double(i) / sampleRate);
        auto sample = static_cast<std::int16_t>(std::lround(x * 32767));
        for (int c = 0; c < channels; ++c) u16(std::uint16_t(sample));
    }
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), std::streamsize(out.size()));
    // False if the file could not be opened or written.
    return bool(file);
}

}  // namespace audiotest
