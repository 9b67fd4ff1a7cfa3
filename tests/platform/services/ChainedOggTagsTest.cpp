#include <gtest/gtest.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/audio/ChainedOgg.h"
#include "platform/audio/OggStreamCount.h"
#include "platform/audio/ProcessThreads.h"
#include "platform/foundation/Files.h"
#include "platform/services/AudioTagReader.h"
#include "support/HeapMeasure.h"
#include "support/PlatformTest.h"

namespace {

using Outcome = platform::AudioTagReading::Outcome;

class ChainedOggTagsTest : public testsupport::PlatformTest {
protected:
    // A chained file of `links` links of the song, in the music folder.
    std::filesystem::path chainFile(const std::string& song, int links) {
        const auto path = dataRoot / ("chain-" + std::to_string(links) + ".ogg");
        EXPECT_TRUE(platform::writeFileAtomically(path, audiotest::chainOf(song, links)));
        return path;
    }
};

// A chained file (a radio recording, an album in one file) of a thousand
// links is read with its length. The demuxer scans the chain for its links'
// bounds, asking for the same ranges many times over: counted as bytes read,
// it passed the song's 48 MB and was refused. (The longest chain a pulling
// demuxer may hold takes its scan some 1.5 s, and past the reader's 5 s a
// file on a loaded machine: the player plays it, OggStreamBoundTest.)
TEST_F(ChainedOggTagsTest, AChainOfAThousandLinksIsRead) {
    const std::string song = audiotest::encodedOggSong(dataRoot / "link.ogg", "opusenc", 5);
    ASSERT_FALSE(song.empty());
    platform::AudioTagReader reader;
    const auto reading = reader.examine(chainFile(song, 1000));
    EXPECT_EQ(int(reading.outcome), int(Outcome::Read));
    ASSERT_TRUE(reading.tags.duration);
    EXPECT_GT(*reading.tags.duration, 0.4);
}

// One link more than a pulling demuxer may hold is refused, and a refusal
// leaves nothing behind: the file is judged whole once its second link is
// seen, before the demuxer's scan builds any link past the first. Refused
// during its scan, the demuxer dropped every link it had built (140 MB a
// refusal), and the source's refusal of a pulled read let the demuxer's own
// buffer go a second time (a GStreamer critical, a use after free). Run in
// a child with GStreamer's criticals fatal: 40 refusals, each ending at
// once, the heap and the threads back where the first left them.
TEST_F(ChainedOggTagsTest, ARefusedChainLeavesNothingBehind) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string song = audiotest::encodedOggSong(dataRoot / "link.ogg", "opusenc", 1);
    ASSERT_FALSE(song.empty());
    const auto path = chainFile(song, int(platform::OggStreamCount::kMaxHeldStreams) + 1);
    constexpr int kRefusals = 40;
    constexpr std::size_t kHeapMargin = std::size_t(4) << 20;
    // GStreamer's pool keeps a few idle streaming threads for the next pipeline.
    constexpr std::size_t kThreadMargin = 4;
    EXPECT_EXIT(
        {
            g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR));
            platform::AudioTagReader reader;
            int code = reader.examine(path).outcome == Outcome::Refused ? 0 : 2;
            const std::size_t heap = testsupport::heapInUse();
            const std::size_t threads = audiotest::threadsNow();
            for (int i = 1; i < kRefusals && code == 0; ++i)
                if (reader.examine(path).outcome != Outcome::Refused) code = 2;
            if (code == 0 && testsupport::heapIsMeasured() && testsupport::heapInUse() > heap + kHeapMargin) code = 3;
            std::fprintf(stderr, "threads %zu then %zu, heap %zu then %zu\n", threads, audiotest::threadsNow(), heap,
                         testsupport::heapInUse());
            if (code == 0 && audiotest::threadsNow() > threads + kThreadMargin) code = 4;
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "")
        << "2: not refused, 3: the heap grew past the margin, 4: threads left; a signal: a GStreamer critical";
}

}  // namespace
