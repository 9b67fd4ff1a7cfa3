#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace audiotest {

// A Matroska file written by hand, as a hostile file holds it: `tracks`
// audio tracks of 16-bit PCM at 8 kHz, each some 60 bytes of the file, and
// one cluster with a block of silence for each of the first 126.
inline std::string matroskaBigEndian(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += char((value >> (8 * i)) & 0xff);
    return out;
}

inline std::string matroskaElement(std::uint32_t id, const std::string& body) {
    const int idBytes = id > 0xffffff ? 4 : id > 0xffff ? 3 : id > 0xff ? 2 : 1;
    return matroskaBigEndian(id, idBytes) + char(0x01) + matroskaBigEndian(body.size(), 7) + body;
}

inline std::string matroskaUnsigned(std::uint32_t id, std::uint64_t value) {
    return matroskaElement(id, matroskaBigEndian(value, 8));
}

inline std::string matroskaWithTracks(int tracks) {
    const std::string header =
        matroskaElement(0x1A45DFA3, matroskaUnsigned(0x4286, 1) + matroskaUnsigned(0x42F7, 1) +
                                        matroskaUnsigned(0x42F2, 4) + matroskaUnsigned(0x42F3, 8) +
                                        matroskaElement(0x4282, "matroska") + matroskaUnsigned(0x4287, 4) +
                                        matroskaUnsigned(0x4285, 2));
    const std::string info = matroskaElement(0x1549A966, matroskaUnsigned(0x2AD7B1, 1000000));
    const float rate = 8000.0f;
    std::uint32_t rateBits = 0;
    std::memcpy(&rateBits, &rate, sizeof rateBits);
    const std::string audio = matroskaElement(0xB5, matroskaBigEndian(rateBits, 4)) + matroskaUnsigned(0x9F, 1) +
                              matroskaUnsigned(0x6264, 16);
    std::string entries;
    for (int i = 1; i <= tracks; ++i)
        entries += matroskaElement(0xAE, matroskaUnsigned(0xD7, i) + matroskaUnsigned(0x73C5, i) +
                                             matroskaUnsigned(0x83, 2) + matroskaElement(0x86, "A_PCM/INT/LIT") +
                                             matroskaElement(0xE1, audio));
    std::string cluster = matroskaUnsigned(0xE7, 0);
    for (int i = 1; i <= tracks && i < 127; ++i) {
        std::string block;
        block += char(0x80 | i);  // the track's number, one byte
        block += matroskaBigEndian(0, 2);
        block += char(0x80);  // a key frame
        block += std::string(320, '\0');
        cluster += matroskaElement(0xA3, block);
    }
    return header + matroskaElement(0x18538067, info + matroskaElement(0x1654AE6B, entries) +
                                                     matroskaElement(0x1F43B675, cluster));
}

}  // namespace audiotest
