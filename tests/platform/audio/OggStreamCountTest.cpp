#include "platform/audio/OggStreamCount.h"

#include <gtest/gtest.h>

#include <string>

#include "OggPages.h"

namespace {

using platform::OggStreamCount;

const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

std::string streamsOpened(int count, std::uint32_t firstSerial = 100) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += audiotest::oggPage(0x02, firstSerial + std::uint32_t(i), 0, audiotest::vorbisIdentification());
    return out;
}

// A link of a chained song: its streams opened, a page of data for each.
std::string link(int streams, std::uint32_t firstSerial) {
    std::string out = streamsOpened(streams, firstSerial);
    for (int i = 0; i < streams; ++i) out += audiotest::oggPage(0x04, firstSerial + std::uint32_t(i), 1, "data");
    return out;
}

// A page whose packet is another page, whole and with its checksum right:
// the demuxer's reader takes the outer page and never looks inside it.
std::string pageHolding(std::uint8_t headerType, std::uint32_t serial, const std::string& inner) {
    return audiotest::oggPage(headerType, serial, 0, inner);
}

// The count is the most streams one link of the song opens, however its
// bytes are cut into reads: a page cut between two reads that follow each
// other is seen, a stream seen again (a pull that reads the start twice)
// counts once, a page that continues a stream opens nothing, and a chain of
// links counts each link's streams, never how many links there are. Only
// pages the demuxer's reader would take count: one hidden inside another
// page, or with its checksum wrong, neither opens nor closes a link.
TEST(OggStreamCountTest, CountsTheStreamsOneLinkOpensWhereverTheReadsAreCut) {
    struct Case {
        const char* what;
        std::string song;
        std::size_t streams;
        bool within;
    };
    const std::string one = streamsOpened(1);
    std::string chainOf40;
    for (int i = 0; i < 40; ++i) chainOf40 += link(i % 4 + 1, 1000 + 10 * std::uint32_t(i));
    std::string endedWithinStreams;  // pages that would end the link, hidden inside pages that begin streams
    for (int i = 0; i < 5; ++i)
        endedWithinStreams += pageHolding(0x02, 300 + std::uint32_t(i), audiotest::oggPage(0x04, 1, 1, "x"));
    std::string damagedEnds = streamsOpened(3, 400);
    std::string damaged = audiotest::oggPage(0x04, 1, 1, "x");
    damaged[22] = char(damaged[22] ^ 0xff);
    damagedEnds += damaged + streamsOpened(2, 500);
    const Case cases[] = {
        {"as many as the bound", streamsOpened(4), 4, true},
        {"one past the bound", streamsOpened(5), 5, false},
        {"one stream read twice", one + one, 1, true},
        {"pages continuing a stream", one + audiotest::oggPage(0x00, 100, 1, "data") +
                                          audiotest::oggPage(0x04, 100, 2, "end"),
         1, true},
        {"a chain of links, each within the bound", chainOf40, 4, true},
        {"a link past the bound after others within it", link(2, 1) + link(3, 10) + streamsOpened(5, 20), 5, false},
        {"a link's end hidden inside pages that begin streams", endedWithinStreams, 5, false},
        {"a link's end with its checksum wrong", damagedEnds, 5, false},
        {"streams hidden inside a page of data", pageHolding(0x00, 1, streamsOpened(3, 600)), 0, true},
    };
    for (const auto& c : cases) {
        for (std::size_t piece = 1; piece <= c.song.size(); piece += piece < 64 ? 1 : 29) {
            SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(piece));
            OggStreamCount count(4);
            bool within = true;
            for (std::size_t at = 0; at < c.song.size(); at += piece) {
                const std::size_t n = std::min(piece, c.song.size() - at);
                within = count.read(bytes(c.song) + at, n, (at / piece) % 2 ? at : OggStreamCount::kUnknownOffset);
            }
            EXPECT_EQ(within, c.within);
            EXPECT_EQ(count.streams(), c.streams);
        }
    }
}

// Reads that do not follow each other (a pull that jumps to the file's end)
// never join a header from the bytes of both: a header is only seen whole.
TEST(OggStreamCountTest, ReadsThatDoNotFollowEachOtherAreNotJoined) {
    const std::string page = streamsOpened(1);
    OggStreamCount count(4);
    EXPECT_TRUE(count.read(bytes(page), 10, 0));
    EXPECT_TRUE(count.read(bytes(page) + 10, page.size() - 10, 5000));
    EXPECT_EQ(count.streams(), 0u);
    EXPECT_TRUE(count.read(bytes(page) + 10, page.size() - 10, 10));
    EXPECT_EQ(count.streams(), 0u) << "the read before was elsewhere";
    EXPECT_TRUE(count.read(bytes(page), page.size(), 20000));
    EXPECT_EQ(count.streams(), 1u);
}

}  // namespace

namespace {

// A demuxer that pulls keeps every link's streams for the whole file: pulled
// reads are bounded by the streams begun anywhere in it, each page counted
// once by its place however often it is read (the scan reads a link's start
// more than once); pushed reads keep only the link that plays, so a pushed
// chain of any number of links is taken.
TEST(OggStreamCountTest, PulledReadsAreBoundedByTheStreamsTheWholeFileBegins) {
    constexpr std::size_t kHeld = 64;
    std::string chainAtTheBound;
    for (std::uint32_t i = 0; i < kHeld / 2; ++i) chainAtTheBound += link(2, 10 * i);
    const std::string chainPastIt = chainAtTheBound + link(1, 9999);
    struct Case {
        const char* what;
        const std::string& song;
        bool pulled;
        int passes;  // the whole song read this many times, from its start
        bool within;
    };
    const Case cases[] = {
        {"pulled, as many streams as the held bound", chainAtTheBound, true, 1, true},
        {"pulled twice, as many streams as the held bound", chainAtTheBound, true, 2, true},
        {"pulled, one stream past the held bound", chainPastIt, true, 1, false},
        {"pushed, one stream past the held bound", chainPastIt, false, 1, true},
    };
    for (const auto& c : cases) {
        for (std::size_t piece : {std::size_t(7), std::size_t(4096)}) {
            SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(piece));
            OggStreamCount count(4, kHeld);
            bool within = true;
            for (int pass = 0; pass < c.passes; ++pass)
                for (std::size_t at = 0; at < c.song.size(); at += piece)
                    within = count.read(bytes(c.song) + at, std::min(piece, c.song.size() - at), at, c.pulled);
            EXPECT_EQ(within, c.within);
            EXPECT_EQ(count.streams(), 2u);
        }
    }
}

}  // namespace
