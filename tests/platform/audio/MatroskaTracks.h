#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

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

inline std::string matroskaFileHeader() {
    return matroskaElement(0x1A45DFA3, matroskaUnsigned(0x4286, 1) + matroskaUnsigned(0x42F7, 1) +
                                           matroskaUnsigned(0x42F2, 4) + matroskaUnsigned(0x42F3, 8) +
                                           matroskaElement(0x4282, "matroska") + matroskaUnsigned(0x4287, 4) +
                                           matroskaUnsigned(0x4285, 2));
}

inline std::string matroskaInfo() { return matroskaElement(0x1549A966, matroskaUnsigned(0x2AD7B1, 1000000)); }

// `tracks` TrackEntry elements of PCM audio, numbered from `first`.
inline std::string matroskaTrackEntries(int tracks, int first = 1) {
    const float rate = 8000.0f;
    std::uint32_t rateBits = 0;
    std::memcpy(&rateBits, &rate, sizeof rateBits);
    const std::string audio = matroskaElement(0xB5, matroskaBigEndian(rateBits, 4)) + matroskaUnsigned(0x9F, 1) +
                              matroskaUnsigned(0x6264, 16);
    std::string entries;
    for (int i = first; i < first + tracks; ++i)
        entries += matroskaElement(0xAE, matroskaUnsigned(0xD7, i) + matroskaUnsigned(0x73C5, i) +
                                             matroskaUnsigned(0x83, 2) + matroskaElement(0x86, "A_PCM/INT/LIT") +
                                             matroskaElement(0xE1, audio));
    return entries;
}

inline std::string matroskaWithTracks(int tracks) {
    std::string cluster = matroskaUnsigned(0xE7, 0);
    for (int i = 1; i <= tracks && i < 127; ++i) {
        std::string block;
        block += char(0x80 | i);  // the track's number, one byte
        block += matroskaBigEndian(0, 2);
        block += char(0x80);  // a key frame
        block += std::string(320, '\0');
        cluster += matroskaElement(0xA3, block);
    }
    return matroskaFileHeader() +
           matroskaElement(0x18538067, matroskaInfo() + matroskaElement(0x1654AE6B, matroskaTrackEntries(tracks)) +
                                           matroskaElement(0x1F43B675, cluster));
}

// A Segment of unknown size, as a live stream or a hostile file has it.
inline std::string matroskaSegmentOfUnknownSize() { return std::string("\x18\x53\x80\x67\x01", 5) + std::string(7, '\xff'); }

// A SeekHead of one entry: the element `id` at `place`, counted from the
// Segment's data.
inline std::string matroskaSeekHead(std::uint32_t id, std::uint64_t place) {
    return matroskaElement(0x114D9B74, matroskaElement(0x4DBB, matroskaElement(0x53AB, matroskaBigEndian(id, 4)) +
                                                                   matroskaUnsigned(0x53AC, place)));
}

// A cluster of one block of silence for track 1.
inline std::string matroskaCluster() {
    return matroskaElement(0x1F43B675, matroskaUnsigned(0xE7, 0) +
                                           matroskaElement(0xA3, std::string("\x81\0\0\x80", 4) + std::string(320, '\0')));
}

// A Tracks of `tracks` hidden inside a Void and named by a SeekHead before
// it (with `throughASecondSeekHead`, by a second SeekHead hidden the same
// way), then a Tracks of one: the walk from element to element meets only
// the one track, while a demuxer that pulls follows the SeekHead at once
// and builds every hidden track.
inline std::string matroskaTracksHiddenInAVoid(int tracks, bool throughASecondSeekHead = false) {
    const std::string header = matroskaFileHeader() + matroskaSegmentOfUnknownSize() + matroskaInfo();
    const std::size_t segmentData = matroskaFileHeader().size() + matroskaSegmentOfUnknownSize().size();
    const std::size_t seekHeadBytes = matroskaSeekHead(0x1654AE6B, 0).size();
    const std::size_t insideVoid = header.size() + seekHeadBytes + 9;  // past a Void's header of an 8-byte size
    std::string hidden = matroskaElement(0x1654AE6B, matroskaTrackEntries(tracks, 2));
    std::string first = matroskaSeekHead(0x1654AE6B, insideVoid - segmentData);
    if (throughASecondSeekHead) {
        hidden = matroskaSeekHead(0x1654AE6B, insideVoid + seekHeadBytes - segmentData) + hidden;
        first = matroskaSeekHead(0x114D9B74, insideVoid - segmentData);
    }
    return header + first + matroskaElement(0xEC, hidden) +
           matroskaElement(0x1654AE6B, matroskaTrackEntries(1)) + matroskaCluster();
}

// A Void declaring 2^32 + 4 bytes that holds 4, then a Tracks of `tracks`:
// the demuxer skips the Void by a 32-bit count of its bytes (13) and builds
// the tracks after it.
inline std::string matroskaTracksAfterAVoidOf4GiB(int tracks) {
    const std::string voidOf4GiB =
        std::string("\xEC\x01", 2) + matroskaBigEndian((std::uint64_t(1) << 32) + 4, 7) + std::string(4, '\0');
    return matroskaFileHeader() + matroskaSegmentOfUnknownSize() + matroskaInfo() + voidOf4GiB +
           matroskaElement(0x1654AE6B, matroskaTrackEntries(tracks)) + matroskaCluster();
}

// A song of one track as some muxers lay it out: a SeekHead naming the
// Info, Attachments of `attachmentBytes` (a font, a cover), Cues and the
// Tracks, all before the Clusters.
inline std::string matroskaWithAttachmentsAndCuesFirst(std::size_t attachmentBytes) {
    const std::string attachments = matroskaElement(
        0x1941A469, matroskaElement(0x61A7, matroskaElement(0x466E, "cover.jpg") + matroskaElement(0x4660, "image/jpeg") +
                                                matroskaElement(0x465C, std::string(attachmentBytes, '\x5a')) +
                                                matroskaUnsigned(0x46AE, 1)));
    const std::string cues = matroskaElement(
        0x1C53BB6B, matroskaElement(0xBB, matroskaUnsigned(0xB3, 0) +
                                              matroskaElement(0xB7, matroskaUnsigned(0xF7, 1) + matroskaUnsigned(0xF1, 0))));
    const std::pair<std::uint32_t, std::string> parts[] = {{0x1549A966, matroskaInfo()},
                                                           {0x1941A469, attachments},
                                                           {0x1C53BB6B, cues},
                                                           {0x1654AE6B, matroskaElement(0x1654AE6B, matroskaTrackEntries(1))}};
    auto seekHead = [&](std::uint64_t first) {
        std::string entries;
        for (const auto& [id, element] : parts) {
            entries += matroskaElement(0x4DBB, matroskaElement(0x53AB, matroskaBigEndian(id, 4)) +
                                                   matroskaUnsigned(0x53AC, first));
            first += element.size();
        }
        return matroskaElement(0x114D9B74, entries);
    };
    std::string body = seekHead(seekHead(0).size());
    for (const auto& part : parts) body += part.second;
    for (int i = 0; i < 20; ++i) body += matroskaCluster();
    return matroskaFileHeader() + matroskaElement(0x18538067, body);
}

// A Tracks of `tracks` after bytes no demuxer reads as an element and two
// Clusters: past the bytes, a pulling demuxer looks for a Cluster followed
// by another, then (having met no Tracks yet) looks on for a Tracks.
inline std::string matroskaTracksPastUnreadableBytes(int tracks) {
    return matroskaFileHeader() + matroskaSegmentOfUnknownSize() + matroskaInfo() + std::string(8, '\0') +
           matroskaCluster() + matroskaCluster() + matroskaElement(0x1654AE6B, matroskaTrackEntries(tracks)) +
           matroskaCluster();
}

// A Tracks of `tracks` past a new stream's EBML header after a Cluster: a
// pulling demuxer that meets the Cluster before any Tracks looks on for one.
inline std::string matroskaTracksPastANewEbmlHeader(int tracks) {
    return matroskaFileHeader() + matroskaSegmentOfUnknownSize() + matroskaInfo() + matroskaCluster() +
           matroskaFileHeader() + matroskaElement(0x1654AE6B, matroskaTrackEntries(tracks)) + matroskaCluster();
}

// A SeekHead naming itself: a pulling demuxer follows it without end.
inline std::string matroskaSeekHeadNamingItself() {
    return matroskaFileHeader() + matroskaSegmentOfUnknownSize() + matroskaInfo() +
           matroskaSeekHead(0x114D9B74, matroskaInfo().size()) + matroskaElement(0x1654AE6B, matroskaTrackEntries(1)) +
           matroskaCluster();
}

}  // namespace audiotest
