#include "platform/audio/ContainerTrackCount.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MatroskaTracks.h"
#include "Mp4Boxes.h"

namespace {

using audiotest::matroskaElement;
using audiotest::matroskaWithTracks;
using audiotest::mp4Box;
using audiotest::mp4BoxHeader;
using audiotest::mp4WithTracks;
using platform::ContainerTrackCount;
using Format = ContainerTrackCount::Format;

constexpr std::size_t kBound = 16;

const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// The song read in sequence, in reads of `cut` bytes (0: at once), as a
// pushed demuxer sees it: the verdict.
bool taken(Format format, const std::string& song, std::size_t cut,
           std::uint64_t maxMoov = ContainerTrackCount::kMaxMoovBytes) {
    ContainerTrackCount count(format, kBound, maxMoov);
    if (cut == 0) cut = song.size();
    bool within = true;
    for (std::size_t at = 0; at < song.size() && within; at += cut)
        within = count.read(bytes(song) + at, std::min(cut, song.size() - at), at);
    return within;
}

// An EBML element of unknown size: its ID and a size of all ones.
std::string unknownSize(std::uint32_t id) {
    std::string out;
    for (int i = 3; i >= 0; --i) out += char((id >> (8 * i)) & 0xff);
    return out + char(0x01) + std::string(7, char(0xff));
}

std::string ebmlHeader() { return matroskaElement(0x1A45DFA3, matroskaElement(0x4282, "webm")); }

std::string trackEntries(int count) {
    std::string out;
    for (int i = 1; i <= count; ++i) out += matroskaElement(0xAE, audiotest::matroskaUnsigned(0xD7, i));
    return out;
}

// A block of audio whose bytes happen to read as a Tracks element of many
// entries: the demuxer never looks inside a block for one, nor does the count.
std::string blockLookingLikeTracks() {
    return matroskaElement(0xA3, std::string("\x81\0\0\x80", 4) + matroskaElement(0x1654AE6B, trackEntries(40)));
}

// A live stream: a Segment and Clusters of unknown size.
std::string liveWebm(int tracks, int clusters) {
    std::string out = ebmlHeader() + unknownSize(0x18538067) + matroskaElement(0x1654AE6B, trackEntries(tracks));
    for (int i = 0; i < clusters; ++i)
        out += unknownSize(0x1F43B675) + matroskaElement(0xE7, std::string(1, char(i))) + blockLookingLikeTracks();
    return out;
}

// Each song as a demuxer pushed it would read it, whole and cut into reads
// of every length from 1 to 9 bytes and of 4 KiB: a header cut between two
// reads is taken whole, bytes inside an element's body (a block, media
// data) are never taken for a header, and the most tracks a song may have
// are taken where one more is refused.
TEST(ContainerTrackCountTest, CountsTheTracksASongDeclaresWhereverTheReadsAreCut) {
    struct Case {
        const char* name;
        Format format;
        std::string song;
        bool taken;
    };
    const std::string fakeMoov = mp4BoxHeader("moov", 0x7fffffff) + mp4Box("trak", "") + mp4Box("trak", "");
    const Case cases[] = {
        {"Matroska of one track", Format::Matroska, matroskaWithTracks(1), true},
        {"Matroska of the most tracks", Format::Matroska, matroskaWithTracks(int(kBound)), true},
        {"Matroska of one track more", Format::Matroska, matroskaWithTracks(int(kBound) + 1), false},
        {"Matroska of 5 000 tracks", Format::Matroska, matroskaWithTracks(5000), false},
        {"a live WebM: unknown sizes, blocks that read as tracks", Format::Matroska, liveWebm(2, 30), true},
        {"a live WebM of one track more", Format::Matroska, liveWebm(int(kBound) + 1, 1), false},
        {"a stream of Segments of the most tracks each", Format::Matroska,
         ebmlHeader() + unknownSize(0x18538067) + matroskaElement(0x1654AE6B, trackEntries(int(kBound))) +
             ebmlHeader() + unknownSize(0x18538067) + matroskaElement(0x1654AE6B, trackEntries(int(kBound))),
         true},
        {"two Tracks in one Segment, one track more together", Format::Matroska,
         ebmlHeader() + unknownSize(0x18538067) + matroskaElement(0x1654AE6B, trackEntries(8)) +
             matroskaElement(0x1654AE6B, trackEntries(9)),
         false},
        {"a Tracks of unknown size ended by a Cluster", Format::Matroska,
         ebmlHeader() + unknownSize(0x18538067) + unknownSize(0x1654AE6B) + trackEntries(3) +
             unknownSize(0x1F43B675) + blockLookingLikeTracks(),
         true},
        // The demuxer reads on past a Segment's declared size, taking what
        // follows as the Segment's own elements.
        {"a Tracks past the end its Segment declares", Format::Matroska,
         ebmlHeader() + matroskaElement(0x18538067, "") + matroskaElement(0x1654AE6B, trackEntries(int(kBound) + 1)),
         false},
        {"a Segment of known size, then one more of the most tracks", Format::Matroska,
         matroskaWithTracks(int(kBound)) + ebmlHeader() +
             matroskaElement(0x18538067, matroskaElement(0x1654AE6B, trackEntries(int(kBound)))),
         true},
        {"MP4 of one track", Format::Mp4, mp4WithTracks(1), true},
        {"MP4 of the most tracks", Format::Mp4, mp4WithTracks(int(kBound)), true},
        {"MP4 of one track more", Format::Mp4, mp4WithTracks(int(kBound) + 1), false},
        {"MP4 whose media data holds a moov's bytes", Format::Mp4, mp4WithTracks(2, fakeMoov + fakeMoov), true},
        {"MP4 of a compressed header", Format::Mp4,
         mp4Box("ftyp", "qt  ") + mp4Box("moov", mp4Box("cmov", mp4Box("dcom", "zlib"))), false},
        {"MP4 of a header running to the file's end", Format::Mp4, mp4Box("ftyp", "qt  ") + mp4BoxHeader("moov", 0),
         false},
    };
    for (const auto& c : cases) {
        for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(5),
                                std::size_t(7), std::size_t(9), std::size_t(4096)})
            EXPECT_EQ(taken(c.format, c.song, cut), c.taken) << c.name << ", reads of " << cut;
    }
}

// A header larger than a song's can be is refused from its box header, the
// largest a song's may be taken.
TEST(ContainerTrackCountTest, AnMp4HeaderIsTakenUpToTheLargestASongHas) {
    const auto largest = std::uint32_t(ContainerTrackCount::kMaxMoovBytes);
    const std::string ftyp = mp4Box("ftyp", "M4A ");
    EXPECT_TRUE(taken(Format::Mp4, ftyp + mp4BoxHeader("moov", largest) + mp4Box("trak", ""), 0));
    EXPECT_FALSE(taken(Format::Mp4, ftyp + mp4BoxHeader("moov", largest + 1), 0));
    // A 64-bit size says the same.
    std::string large = std::string("\0\0\0\1moov", 8);
    for (int i = 7; i >= 0; --i) large += char(((std::uint64_t(largest) + 1) >> (8 * i)) & 0xff);
    EXPECT_FALSE(taken(Format::Mp4, ftyp + large, 0));
}

// A demuxer that pulls reads the headers in turn, looks at the file's end
// and skips bodies: the count waits for the read that holds the place it
// has reached, and a header read twice (peeked, then pulled with its
// element) counts once.
TEST(ContainerTrackCountTest, PulledReadsAreWalkedFromThePlaceTheCountReached) {
    for (int tracks : {int(kBound), int(kBound) + 1}) {
        const std::string song = matroskaWithTracks(tracks);
        const std::size_t tracksAt = song.find(std::string("\x16\x54\xAE\x6B", 4));
        ASSERT_NE(tracksAt, std::string::npos);
        ContainerTrackCount count(Format::Matroska, kBound);
        // The headers before the tracks, each read twice and overlapping,
        // with a look at the file's end between them.
        for (std::size_t at = 0; at < tracksAt; at += 7) {
            EXPECT_TRUE(count.read(bytes(song) + at, std::min<std::size_t>(10, tracksAt - at), at));
            EXPECT_TRUE(count.read(bytes(song) + at, std::min<std::size_t>(7, tracksAt - at), at));
            EXPECT_TRUE(count.read(bytes(song) + song.size() - 100, 100, song.size() - 100));
        }
        // The Tracks element pulled whole at its place, twice.
        bool within = count.read(bytes(song) + tracksAt, song.size() - tracksAt, tracksAt);
        within = count.read(bytes(song) + tracksAt, song.size() - tracksAt, tracksAt) && within;
        EXPECT_EQ(within, tracks <= int(kBound)) << tracks;
        EXPECT_EQ(count.tracks(), std::size_t(tracks)) << tracks;
    }
}

// Tracks the demuxer reaches out of the walk's order: at a place a SeekHead
// names (inside a Void the walk passes over, through a second SeekHead
// hidden the same way), past a skip the demuxer counts in 32 bits, and a
// `moov`'s children past one whose size the demuxer does not take. Read whole, as a pulling demuxer reads a file of
// this size in its first pull, and in reads of 64 KiB; where the demuxer
// reads the same song pushed, in reads of a few bytes as well (a pushed
// demuxer follows no SeekHead). The most tracks a song may
// have are taken, one more refused, and a real muxer's SeekHead naming its
// own Tracks counts them once.
TEST(ContainerTrackCountTest, TracksTheDemuxerReachesOutOfTheWalksOrderAreCounted) {
    struct Case {
        const char* name;
        Format format;
        std::string song;
        bool taken;
        bool pulledOnly = false;
    };
    const int most = int(kBound);
    // A SeekHead naming the Tracks right after it, as a muxer writes it.
    const std::string header = audiotest::matroskaFileHeader() + audiotest::matroskaSegmentOfUnknownSize();
    const std::string ownSeekHead =
        header + audiotest::matroskaSeekHead(0x1654AE6B, audiotest::matroskaSeekHead(0x1654AE6B, 0).size()) +
        matroskaElement(0x1654AE6B, trackEntries(most)) + audiotest::matroskaCluster();
    std::string segmentsWithOwnSeekHeads;
    for (int i = 0; i < 200; ++i) segmentsWithOwnSeekHeads += ownSeekHead;
    // A `moov` child of a 64-bit size: the demuxer reads no child after it.
    const std::string trak = mp4Box("trak", mp4Box("tkhd", std::string(84, '\0')));
    std::string traks;
    for (int i = 0; i < most; ++i) traks += trak;
    const std::string largeChild = std::string("\0\0\0\1free", 8) + audiotest::matroskaBigEndian(16, 8);
    const Case cases[] = {
        // The hidden tracks and the one the walk meets.
        {"Tracks in a Void named by a SeekHead, the most", Format::Matroska,
         audiotest::matroskaTracksHiddenInAVoid(most - 1), true},
        {"Tracks in a Void named by a SeekHead, one more", Format::Matroska,
         audiotest::matroskaTracksHiddenInAVoid(most), false, true},
        {"Tracks of thousands in a Void named by a SeekHead", Format::Matroska,
         audiotest::matroskaTracksHiddenInAVoid(3000), false, true},
        {"a SeekHead in a Void naming Tracks in it, the most", Format::Matroska,
         audiotest::matroskaTracksHiddenInAVoid(most - 1, true), true},
        {"a SeekHead in a Void naming Tracks in it, one more", Format::Matroska,
         audiotest::matroskaTracksHiddenInAVoid(most, true), false, true},
        {"a SeekHead naming the Tracks after it", Format::Matroska, ownSeekHead, true},
        {"a stream of 200 such Segments", Format::Matroska, segmentsWithOwnSeekHeads, true},
        {"Tracks after a Void of 4 GiB holding 4 bytes", Format::Matroska,
         audiotest::matroskaTracksAfterAVoidOf4GiB(1), false},
        {"MP4 of the most tracks, then a child of a 64-bit size and one more", Format::Mp4,
         mp4Box("ftyp", "M4A ") + mp4Box("moov", traks + largeChild + trak) + mp4Box("mdat", ""), true},
        {"MP4 of the most tracks, then a child past the moov's end hiding a second moov", Format::Mp4,
         mp4Box("ftyp", "M4A ") + mp4Box("moov", traks + mp4BoxHeader("free", 4096)) + mp4Box("moof", "") +
             mp4Box("moov", trak),
         false},
    };
    for (const auto& c : cases) {
        for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(7), std::size_t(65536)}) {
            if (c.pulledOnly && cut != 0 && cut != 65536) continue;
            EXPECT_EQ(taken(c.format, c.song, cut), c.taken) << c.name << ", reads of " << cut;
        }
    }
}

// A SeekHead whose one entry names `place` by an ID written in `idBytes`
// (the demuxer keeps an ID's low 32 bits, however long it is written).
std::string seekHeadNaming(const std::string& idBytes, std::uint64_t place) {
    return matroskaElement(0x114D9B74, matroskaElement(0x4DBB, matroskaElement(0x53AB, idBytes) +
                                                                   audiotest::matroskaUnsigned(0x53AC, place)));
}

// What the demuxer parses past the walk's reach: after bytes it cannot read
// as an element it looks on for a Cluster (pulled: one followed by another,
// then the Tracks after them) or a Cluster's first child (pushed) and goes
// on from there, building the first Tracks it meets if it has parsed none;
// pulled, from a Cluster met before any Tracks it looks on for one from
// element to element, past a new stream's EBML header too;
// a SeekHead named by one it names (or by itself) it follows without end
// until its stack overflows; a SeekHead's ID of 5 to 8 bytes it reads by
// its low 32 bits; an element's children it reads by a 32-bit count of
// their bytes; a Tracks larger than it takes into memory it passes over
// when it pulls. The most tracks are taken where the demuxer parsed its
// Tracks before the bytes it cannot read; the rest refused, and each
// verdict given at once.
TEST(ContainerTrackCountTest, WhatTheDemuxerParsesPastTheWalksReachIsCounted) {
    struct Case {
        const char* name;
        std::string song;
        bool taken;
        bool pulledOnly = false;
    };
    const int most = int(kBound);
    const std::string header = audiotest::matroskaFileHeader() + audiotest::matroskaSegmentOfUnknownSize();
    const std::string segmentData = header + audiotest::matroskaInfo();
    const std::size_t first = audiotest::matroskaInfo().size();  // where a SeekHead after the Info lies
    const std::string unreadable(8, '\0');
    const std::string manyTracks = matroskaElement(0x1654AE6B, trackEntries(most + 1));
    const std::string selfNaming = seekHeadNaming(std::string("\x11\x4D\x9B\x74", 4), first);
    const std::size_t seekHeadBytes = selfNaming.size();
    const std::string longTracksId("\0\0\0\x01\x16\x54\xAE\x6B", 8);
    const std::size_t insideVoid = first + seekHeadNaming(longTracksId, 0).size() + 9;
    // A child declaring 2^32 + 4 bytes that holds 4: the demuxer reads
    // children by a 32-bit count of their bytes, and what follows it too.
    const std::string childOf4GiB =
        std::string("\xEC\x01", 2) + audiotest::matroskaBigEndian((std::uint64_t(1) << 32) + 4, 7) + std::string(4, '\0');
    const std::size_t insideVoidAfterASeekHead = first + audiotest::matroskaSeekHead(0x1654AE6B, 0).size() + 9;
    // A Seek declaring 2^32 + its size: the demuxer reads it as its size.
    const std::string seekBody = matroskaElement(0x53AB, std::string("\x11\x4D\x9B\x74", 4)) +
                                 audiotest::matroskaUnsigned(0x53AC, first);
    const std::string seekOf4GiB = std::string("\x4D\xBB\x01", 3) +
                                   audiotest::matroskaBigEndian((std::uint64_t(1) << 32) + seekBody.size(), 7) + seekBody;
    const Case cases[] = {
        {"hidden Tracks holding a child of 4 GiB, then entries past the bound",
         segmentData + audiotest::matroskaSeekHead(0x1654AE6B, insideVoidAfterASeekHead) +
             matroskaElement(0xEC, matroskaElement(0x1654AE6B, childOf4GiB + audiotest::matroskaTrackEntries(most, 2))) +
             matroskaElement(0x1654AE6B, trackEntries(1)),
         false, true},
        {"a SeekHead naming itself in a Seek of 4 GiB",
         segmentData + matroskaElement(0x114D9B74, seekOf4GiB) + audiotest::matroskaCluster(), false, true},
        {"unreadable bytes, then two Clusters and Tracks past the bound",
         segmentData + unreadable + audiotest::matroskaCluster() + audiotest::matroskaCluster() + manyTracks, false},
        {"unreadable bytes, then a Cluster's time and Tracks past the bound",
         segmentData + unreadable + audiotest::matroskaUnsigned(0xE7, 0) + manyTracks, false},
        {"Tracks of the most, then unreadable bytes and Tracks past the bound",
         segmentData + matroskaElement(0x1654AE6B, trackEntries(most)) + unreadable +
             audiotest::matroskaUnsigned(0xE7, 0) + manyTracks,
         true},
        {"a Cluster, then a new stream's EBML header and Tracks past the bound",
         segmentData + audiotest::matroskaCluster() + audiotest::matroskaFileHeader() + manyTracks, false},
        {"Tracks outside a Segment, then unreadable bytes, a Segment and Tracks past the bound",
         audiotest::matroskaFileHeader() + matroskaElement(0x1654AE6B, trackEntries(1)) + unreadable + segmentData +
             audiotest::matroskaUnsigned(0xE7, 0) + manyTracks,
         false},
        {"Tracks of the most too large for the demuxer to take, then unreadable bytes and Tracks past the bound",
         segmentData +
             matroskaElement(0x1654AE6B, matroskaElement(0xEC, std::string(ContainerTrackCount::kMostTakenBytes, '\0')) +
                                             trackEntries(most)) +
             unreadable + audiotest::matroskaCluster() + audiotest::matroskaCluster() + manyTracks,
         false, true},
        {"a SeekHead naming itself", segmentData + selfNaming + audiotest::matroskaCluster(), false, true},
        {"two SeekHeads naming each other",
         segmentData + seekHeadNaming(std::string("\x11\x4D\x9B\x74", 4), first + seekHeadBytes) +
             seekHeadNaming(std::string("\x11\x4D\x9B\x74", 4), first) + audiotest::matroskaCluster(),
         false, true},
        {"a SeekHead naming a second one after the Tracks, as muxers write",
         segmentData + seekHeadNaming(std::string("\x11\x4D\x9B\x74", 4), first + seekHeadBytes +
                                      matroskaElement(0x1654AE6B, trackEntries(most)).size()) +
             matroskaElement(0x1654AE6B, trackEntries(most)) +
             seekHeadNaming(std::string("\x1C\x53\xBB\x6B", 4), 0) + audiotest::matroskaCluster(),
         true},
        {"Tracks in a Void named by an ID of 8 bytes, the most",
         segmentData + seekHeadNaming(longTracksId, insideVoid) +
             matroskaElement(0xEC, matroskaElement(0x1654AE6B, audiotest::matroskaTrackEntries(most - 1, 2))) +
             matroskaElement(0x1654AE6B, trackEntries(1)),
         true},
        {"Tracks in a Void named by an ID of 8 bytes, one more",
         segmentData + seekHeadNaming(longTracksId, insideVoid) +
             matroskaElement(0xEC, matroskaElement(0x1654AE6B, audiotest::matroskaTrackEntries(most, 2))) +
             matroskaElement(0x1654AE6B, trackEntries(1)),
         false, true},
    };
    for (const auto& c : cases) {
        for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(5), std::size_t(65536)}) {
            if (c.pulledOnly && cut != 0 && cut != 65536) continue;
            EXPECT_EQ(taken(Format::Matroska, c.song, cut), c.taken) << c.name << ", reads of " << cut;
        }
    }
}

// A SeekHead of entries naming Tracks at `places`, counted from the
// Segment's data.
std::string seekHeadNamingTracksAt(const std::vector<std::uint64_t>& places) {
    std::string entries;
    for (std::uint64_t place : places)
        entries += matroskaElement(0x4DBB, matroskaElement(0x53AB, std::string("\x16\x54\xAE\x6B", 4)) +
                                               audiotest::matroskaUnsigned(0x53AC, place));
    return matroskaElement(0x114D9B74, entries);
}

// What the count keeps while it reads is bounded, each bound taken at its
// largest and refused one past it: the places SeekHeads name that no read
// has held whole yet (here past the file's end), the Tracks elements of a
// Segment (here empty ones, each at a place a SeekHead names) and the
// SeekHeads SeekHeads name. Without
// them a file of SeekHead entries kept a list growing with the file, each
// new place compared with all before it.
TEST(ContainerTrackCountTest, WhatTheCountKeepsIsBoundedAtTheLargestASongHas) {
    const std::string segmentData =
        audiotest::matroskaFileHeader() + audiotest::matroskaSegmentOfUnknownSize() + audiotest::matroskaInfo();
    const std::size_t first = audiotest::matroskaInfo().size();
    for (std::size_t extra : {std::size_t(0), std::size_t(1)}) {
        std::vector<std::uint64_t> ahead;
        // The SeekHead read holds a place of its own while it is read.
        for (std::size_t i = 0; i + 1 < ContainerTrackCount::kMaxPlacesAhead + extra; ++i)
            ahead.push_back(1000000000 + i);
        EXPECT_EQ(taken(Format::Matroska, segmentData + seekHeadNamingTracksAt(ahead), 0), extra == 0)
            << "places ahead, one more: " << extra;

        const std::size_t elements = ContainerTrackCount::kMaxTracksElements + extra;
        const std::string empty = matroskaElement(0x1654AE6B, "");
        std::vector<std::uint64_t> places(elements, 0);
        const std::size_t after = first + seekHeadNamingTracksAt(places).size();
        for (std::size_t i = 0; i < elements; ++i) places[i] = after + i * empty.size();
        std::string song = segmentData + seekHeadNamingTracksAt(places);
        for (std::size_t i = 0; i < elements; ++i) song += empty;
        EXPECT_EQ(taken(Format::Matroska, song, 0), extra == 0) << "Tracks elements, one more: " << extra;

        // A chain of SeekHeads each naming the next: the demuxer follows
        // it inside itself, as deep as it goes.
        const std::size_t links = ContainerTrackCount::kMaxSeekHeadsNamed + extra;
        const std::size_t seekHeadBytes = audiotest::matroskaSeekHead(0x114D9B74, 0).size();
        std::string chain = segmentData;
        for (std::size_t i = 0; i < links; ++i)
            chain += audiotest::matroskaSeekHead(0x114D9B74, first + (i + 1) * seekHeadBytes);
        chain += audiotest::matroskaSeekHead(0x1C53BB6B, 0) + audiotest::matroskaCluster();
        EXPECT_EQ(taken(Format::Matroska, chain, 0), extra == 0) << "SeekHeads named, one more: " << extra;
    }
}

}  // namespace
