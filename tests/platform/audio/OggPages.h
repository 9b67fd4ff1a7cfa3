#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace audiotest {

// Ogg pages written by hand, as a hostile file holds them: the checksum is
// the format's own (polynomial 0x04c11db7, no reflection), so the demuxer
// takes each page as it would a real one.
inline std::uint32_t oggChecksum(const std::string& page) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int b = 0; b < 8; ++b) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (unsigned char c : page) crc = (crc << 8) ^ table[((crc >> 24) ^ c) & 0xff];
    return crc;
}

// Bytes past the value's eight are zero (a field wider than the value, as
// the three bitrates of a Vorbis header written as one).
inline void putLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char(i < 8 ? (value >> (8 * i)) & 0xff : 0);
}

// One page holding one packet of less than 255 bytes.
inline std::string oggPage(std::uint8_t headerType, std::uint32_t serial, std::uint32_t sequence,
                           const std::string& packet) {
    std::string page = "OggS";
    page += char(0);
    page += char(headerType);
    putLittleEndian(page, 0, 8);  // granule position
    putLittleEndian(page, serial, 4);
    putLittleEndian(page, sequence, 4);
    putLittleEndian(page, 0, 4);  // the checksum, filled in below
    page += char(1);
    page += char(packet.size());
    page += packet;
    const std::uint32_t crc = oggChecksum(page);
    for (int i = 0; i < 4; ++i) page[22 + i] = char((crc >> (8 * i)) & 0xff);
    return page;
}

// The identification headers that open a Vorbis and an Opus stream.
inline std::string vorbisIdentification() {
    std::string packet = "\x01vorbis";
    putLittleEndian(packet, 0, 4);      // version
    packet += char(1);                  // channels
    putLittleEndian(packet, 44100, 4);  // rate
    putLittleEndian(packet, 0, 12);     // bitrates
    packet += char(0xb8);               // block sizes 256 and 2048
    packet += char(1);                  // framing
    return packet;
}

inline std::string opusIdentification() {
    std::string packet = "OpusHead";
    packet += char(1);                  // version
    packet += char(1);                  // channels
    putLittleEndian(packet, 312, 2);    // pre-skip
    putLittleEndian(packet, 48000, 4);  // rate
    putLittleEndian(packet, 0, 2);      // gain
    packet += char(0);                  // mapping family
    return packet;
}

// The length of the page that begins at offset (0 when none does).
inline std::size_t oggPageLength(const std::string& bytes, std::size_t offset) {
    if (bytes.size() < offset + 27 || bytes.compare(offset, 4, "OggS") != 0) return 0;
    const std::size_t segments = static_cast<unsigned char>(bytes[offset + 26]);
    if (bytes.size() < offset + 27 + segments) return 0;
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += static_cast<unsigned char>(bytes[offset + 27 + i]);
    return 27 + segments + body;
}

// A real song with `extra` more streams opened right after its own first
// page, each one page that begins it with its identification header and
// nothing more: 58 bytes a Vorbis stream, 47 an Opus one.
inline std::string songOpeningManyStreams(const std::string& song, int extra, const std::string& identification) {
    const std::size_t first = oggPageLength(song, 0);
    std::string out = song.substr(0, first);
    for (int i = 0; i < extra; ++i) out += oggPage(0x02, 0x5eed0000u + std::uint32_t(i), 0, identification);
    out += song.substr(first);
    return out;
}

}  // namespace audiotest
