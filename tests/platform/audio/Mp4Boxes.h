#pragma once

#include <cstdint>
#include <string>

namespace audiotest {

// MP4 boxes written by hand, as a hostile file holds them.
inline std::string mp4Box(const std::string& type, const std::string& body) {
    const std::uint64_t size = 8 + body.size();
    std::string out;
    for (int i = 3; i >= 0; --i) out += char((size >> (8 * i)) & 0xff);
    return out + type + body;
}

// A box's header alone, claiming `size` bytes in all.
inline std::string mp4BoxHeader(const std::string& type, std::uint32_t size) {
    std::string out;
    for (int i = 3; i >= 0; --i) out += char((size >> (8 * i)) & 0xff);
    return out + type;
}

// A file type box, a `moov` of `tracks` empty `trak` boxes (a few bytes each,
// as the demuxer takes them to build a stream each) and some media data.
inline std::string mp4WithTracks(int tracks, const std::string& media = std::string(64, '\0')) {
    std::string traks;
    const std::string trak = mp4Box("trak", mp4Box("tkhd", std::string(84, '\0')));
    for (int i = 0; i < tracks; ++i) traks += trak;
    return mp4Box("ftyp", "M4A \0\0\0\0M4A mp42") + mp4Box("moov", mp4Box("mvhd", std::string(100, '\0')) + traks) +
           mp4Box("mdat", media);
}

}  // namespace audiotest
