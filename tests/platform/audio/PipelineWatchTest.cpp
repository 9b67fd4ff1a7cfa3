#include "platform/audio/PipelineWatch.h"

#include <gtest/gtest.h>

namespace {

using platform::PipelineWatch;
using platform::PipelineWatchRef;

// The bytes a stream's source reads are taken up to the limit, the read
// that reaches it exactly included (a song exactly at the limit plays), and
// the one read that crosses it is refused, however little of it lies past
// the limit; every read after it is refused too.
TEST(PipelineWatchTest, TheReadThatCrossesTheByteLimitIsRefusedAndOneThatReachesItIsNot) {
    constexpr std::int64_t kLimit = 1000;
    struct Case {
        const char* what;
        std::int64_t before;  // read, all within the limit
        std::int64_t crossing;
    };
    const Case cases[] = {
        {"one byte past", kLimit, 1},
        {"a read straddling the limit", kLimit - 1, 2},
        {"a read larger than the limit", 0, kLimit + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PipelineWatchRef watch(PipelineWatch::make(kLimit, 16));
        if (c.before > 0) EXPECT_TRUE(watch.get()->countBytes(c.before));
        EXPECT_FALSE(watch.get()->countBytes(c.crossing));
        EXPECT_TRUE(watch.get()->firstPastByteLimit());
        EXPECT_FALSE(watch.get()->countBytes(0)) << "a read after the crossing one is refused too";
        EXPECT_FALSE(watch.get()->firstPastByteLimit()) << "the limit is told once";
    }
    PipelineWatchRef exactly(PipelineWatch::make(kLimit, 16));
    EXPECT_TRUE(exactly.get()->countBytes(kLimit - 10));
    EXPECT_TRUE(exactly.get()->countBytes(10)) << "the read that reaches the limit exactly is taken";
}

// A source pulled from (a local file the tag reader reads) is read where its
// puller asks: a demuxer scanning a chained file asks for the same ranges
// many times over. What counts is how far into the file the reads reach: a
// file within the limit is taken however often its ranges are read again
// (summed, a chain of 1,000 short links passed the limit in its scan and was
// refused), the read that reaches past the limit is refused, and every read
// after it.
TEST(PipelineWatchTest, PulledReadsCountHowFarIntoTheFileTheyReach) {
    constexpr std::int64_t kLimit = 1000;
    PipelineWatchRef watch(PipelineWatch::make(kLimit, 16));
    for (int again = 0; again < 50; ++again) EXPECT_TRUE(watch.get()->reachBytes(kLimit / 2)) << again;
    EXPECT_TRUE(watch.get()->reachBytes(kLimit)) << "the read that reaches the limit exactly is taken";
    EXPECT_FALSE(watch.get()->reachBytes(kLimit + 1));
    EXPECT_FALSE(watch.get()->reachBytes(10)) << "a read after the one past the limit is refused too";
}

}  // namespace
