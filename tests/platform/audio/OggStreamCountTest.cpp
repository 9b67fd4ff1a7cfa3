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

// The count is the song's streams however its bytes are cut into reads: a
// page header cut between two reads that follow each other is seen, a
// stream seen again (a pull that reads the start twice) counts once, and a
// page that continues a stream opens nothing.
TEST(OggStreamCountTest, CountsTheStreamsOpenedWhereverTheReadsAreCut) {
    struct Case {
        const char* what;
        std::string song;
        std::size_t streams;
        bool within;
    };
    const std::string one = streamsOpened(1);
    const Case cases[] = {
        {"as many as the bound", streamsOpened(4), 4, true},
        {"one past the bound", streamsOpened(5), 5, false},
        {"one stream read twice", one + one, 1, true},
        {"pages continuing a stream", one + audiotest::oggPage(0x00, 100, 1, "data") +
                                          audiotest::oggPage(0x04, 100, 2, "end"),
         1, true},
        {"a chain of songs", streamsOpened(2, 1) + audiotest::oggPage(0x04, 1, 1, "x") + streamsOpened(2, 7), 4, true},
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
