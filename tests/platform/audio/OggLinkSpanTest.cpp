#include <gtest/gtest.h>

#include <optional>

#include "platform/audio/OggLinkSpan.h"

namespace {

using platform::OggLinkSpan;
using Span = OggLinkSpan::Span;

// Where a seek goes, as a table: the song is 60 s of three 20 s links
// unless a case says otherwise.
TEST(OggLinkSpanTest, ASeekIsKeptInsideTheLinkTheDemuxerReads) {
    constexpr double kStart = OggLinkSpan::kStartEdgeSeconds;
    constexpr double kEnd = OggLinkSpan::kEndEdgeSeconds;
    struct Case {
        const char* what;
        double asked, position, duration;
        std::optional<Span> link;
        std::optional<double> expected;
    } cases[] = {
        {"no Ogg demuxer: as asked", 50, 5, 60, std::nullopt, 50},
        {"one link: anywhere", 59.9, 1, 60, Span{0, 60}, 59.9},
        {"one link, back to the start", 0, 30, 60, Span{0, 60}, 0},
        {"inside the first link", 12, 5, 60, Span{0, 20}, 12},
        {"inside a middle link", 30, 25, 60, Span{20, 40}, 30},
        {"the last link to its end", 59.9, 45, 60, Span{40, 60}, 59.9},
        {"a later link: short of the link's end", 50, 5, 60, Span{0, 20}, 20 - kEnd},
        {"an earlier link: past the link's start", 5, 30, 60, Span{20, 40}, 20 + kStart},
        {"the link's own start: past it", 20.2, 30, 60, Span{20, 40}, 20 + kStart},
        {"the length unknown: the end of a known link holds", 50, 5, 0, Span{0, 20}, 20 - kEnd},
        {"the link's end unknown: as asked", 50, 5, 0, Span{0, -1}, 50},
        // The demuxer reads ahead of the listener near a link's end, or has
        // opened the next link: no seek is safe until the listener is there.
        {"the demuxer reads the next link", 30, 19, 60, Span{20, 40}, std::nullopt},
        {"the demuxer reads the next link, back", 2, 19, 60, Span{20, 40}, std::nullopt},
        {"the demuxer opened the next link", 50, 15, 60, Span{20, -1, true}, std::nullopt},
        {"a link too short to seek in", 9, 2.1, 10, Span{2, 2.8}, std::nullopt},
        // Kept inside, the seek would go against the wish: nothing is made.
        {"forward, the link's end behind", 50, 19.9, 60, Span{0, 20}, std::nullopt},
        {"back, the link's start ahead", 5, 20.5, 60, Span{20, 40}, std::nullopt},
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
