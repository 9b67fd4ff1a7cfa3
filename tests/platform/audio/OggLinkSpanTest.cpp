#include <gtest/gtest.h>

#include <optional>

#include "platform/audio/OggLinkSpan.h"

namespace {

using platform::OggLinkSpan;
using Span = OggLinkSpan::Span;

// Where a seek goes, as a table: the song is 60 s of three 20 s links
// unless a case says otherwise.
TEST(OggLinkSpanTest, ASeekInAChainedSongIsMadeOnlyInsideItsLastLinkHeard) {
    constexpr double kStart = OggLinkSpan::kStartEdgeSeconds;
    struct Case {
        const char* what;
        double asked, position, duration;
        std::optional<Span> link;
        std::optional<double> expected;
    } cases[] = {
        {"no Ogg demuxer: as asked", 50, 5, 60, std::nullopt, 50},
        {"one link: anywhere", 59.9, 1, 60, Span{0, 60}, 59.9},
        {"one link, back to the start", 0, 30, 60, Span{0, 60}, 0},
        {"the link's end unknown: as asked", 50, 5, 0, Span{0, -1}, 50},
        {"the last link heard: as asked", 50, 45, 60, Span{40, 60}, 50},
        {"the last link to its end", 59.9, 45, 60, Span{40, 60}, 59.9},
        {"back from the last link: past its start", 5, 45, 60, Span{40, 60}, 40 + kStart},
        {"the last link's own start: past it", 40.2, 50, 60, Span{40, 60}, 40 + kStart},
        // Any other seek in a chained song leaves the demuxer unable to go
        // on to the next link, or to preroll at all: none is made.
        {"inside the first link of a chain", 12, 5, 60, Span{0, 20}, std::nullopt},
        {"into a later link", 50, 5, 60, Span{0, 20}, std::nullopt},
        {"inside a middle link", 30, 25, 60, Span{20, 40}, std::nullopt},
        {"back into an earlier link", 5, 30, 60, Span{20, 40}, std::nullopt},
        {"the length unknown", 10, 5, 0, Span{0, 20}, std::nullopt},
        {"the demuxer reads the last link ahead of the listener", 50, 39, 60, Span{40, 60}, std::nullopt},
        {"the demuxer opened the next link", 50, 15, 60, Span{20, -1, true}, std::nullopt},
        {"back, the last link's start ahead of the listener", 5, 40.5, 60, Span{40, 60}, std::nullopt},
        {"inside a last link shorter than its start's edge", 59.8, 59.7, 60, Span{59.5, 60}, std::nullopt},
        {"back into a last link shorter than its start's edge", 10, 59.7, 60, Span{59.5, 60}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = OggLinkSpan::keepInside(c.asked, c.position, c.duration, c.link);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) EXPECT_DOUBLE_EQ(*got, *c.expected);
    }
}

// A new pad is a new link, beginning where its segment's time says; a seek
// inside it (a segment on the same pad, from the seek's place) keeps where
// the link begins.
TEST(OggLinkSpanTest, EachLinkIsKnownFromItsPadsSegments) {
    OggLinkSpan span;
    int first = 0, second = 0;
    EXPECT_FALSE(span.current());
    span.onSegment(&first, 0, 0, 3);
    EXPECT_DOUBLE_EQ(span.current()->begin, 0);
    EXPECT_DOUBLE_EQ(span.current()->end, 3);
    span.onSegment(&second, 3, 0, 3);
    EXPECT_DOUBLE_EQ(span.current()->begin, 3);
    EXPECT_DOUBLE_EQ(span.current()->end, 6);
    span.onSegment(&second, 3.993, 0.993, 3);
    EXPECT_DOUBLE_EQ(span.current()->begin, 3);
    EXPECT_DOUBLE_EQ(span.current()->end, 6);
    // The next link's pad comes before its segment, which may wait until
    // the link before has played.
    int third = 0;
    span.onLinkOpened(&third);
    EXPECT_TRUE(span.current()->opening);
    EXPECT_DOUBLE_EQ(span.current()->begin, 6);
    span.onSegment(&third, 6, 0, 2);
    EXPECT_FALSE(span.current()->opening);
    EXPECT_DOUBLE_EQ(span.current()->begin, 6);
    EXPECT_DOUBLE_EQ(span.current()->end, 8);
    // A stream whose links' ends are unknown tells nothing of the next.
    span.onSegment(&first, 0, 0, -1);
    span.onLinkOpened(&second);
    EXPECT_FALSE(span.current()->opening);
    EXPECT_DOUBLE_EQ(span.current()->begin, 0);
    EXPECT_LT(span.current()->end, 0);
}

}  // namespace
