#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "player/LyricItem.h"

namespace {

using Lines = std::vector<std::pair<long, std::string>>;

Lines linesOf(const LyricItem& item) {
    Lines out;
    if (item.lrcArray)
        for (const auto& line : *item.lrcArray) out.emplace_back(line.startTime, line.lrc);
    return out;
}

TEST(LyricParseTest, ReadsRealWorldLrc) {
    struct Case {
        const char* what;
        std::string text;
        Lines lines;
    };
    const Case cases[] = {
        {"head and several tags on one line", "[ti:Song]\n[ar:Singer]\n[00:01.00]a\n[00:03.50][01:00.00]b",
         {{100, "a"}, {300, "b"}, {6000, "b"}}},
        {"fraction not used, sorted", "[01:23.45]late\n[00:00.99]early", {{0, "early"}, {8300, "late"}}},
        {"tag without text adds nothing", "[00:05.00]\n[00:06.00]x", {{600, "x"}}},
        {"one-digit minutes", "[00:00.00]a\n[1:05.00]x", {{0, "a"}, {6500, "x"}}},
        {"no fraction", "[00:12]x", {{1200, "x"}}},
        {"CRLF line ends", "[ti:Song]\r\n[00:01.00]a\r\n[00:02.00]b\r\n", {{100, "a"}, {200, "b"}}},
        {"byte-order mark", "\xEF\xBB\xBF[ti:Song]\n[00:01.00]a", {{100, "a"}}},
        {"byte-order mark before the first line", "\xEF\xBB\xBF[00:01.00]a", {{100, "a"}}},
        {"blank lines", "\n\n[00:01.00]a\n\n\n[00:02.00]b\n\n", {{100, "a"}, {200, "b"}}},
        {"short tags do not stop the parse", "[00:01.00]a\n[0]b\n[00:0]c\n[00]d\n[00:02.00]e",
         {{0, "b"}, {0, "c"}, {0, "d"}, {100, "a"}, {200, "e"}}},
        {"head tags among the lines are skipped", "[00:01.00]a\n[ar:Singer]\n[by:x]y\n[00:02.00]b",
         {{100, "a"}, {200, "b"}}},
        {"lines without tags are skipped", "[00:01.00]a\nplain words\n]\n[[]]\n[00:02.00]b", {{100, "a"}, {200, "b"}}},
        {"equal times keep their order", "[00:01.00]first\n[00:01.00]second", {{100, "first"}, {100, "second"}}},
        {"text keeps its spaces and Chinese", "[00:01.00] 你好 世界", {{100, " 你好 世界"}}},
        {"no [0 at all", "plain lyric\nwithout times", {}},
        {"only head", "[ti:Song]\n[ar:Singer]", {}},
        {"empty", "", {}},
        {"garbage", std::string("\0\xff[0\x01]\x02]", 7), {{0, "\x02"}}},
        {"huge minutes", "[00:01.00]a\n[99999999999999999999:00.00]b", {{100, "a"}, {603900, "b"}}},  // characters 1-2 and 4-5: 99 min 99 s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LyricItem item = LyricItem::parseLyric(c.text);
        EXPECT_EQ(linesOf(item), c.lines);
        EXPECT_EQ(item.totalLine, long(c.lines.size()));
        EXPECT_EQ(item.lrcArray.has_value(), !c.lines.empty());
    }
}

TEST(LyricParseTest, ReadsTheHead) {
    LyricItem item = LyricItem::parseLyric(
        "\xEF\xBB\xBF[ti:Song]\r\n[ar:Singer]\r\n[al:Album]\r\n[by:Maker]\r\n[offset:-250]\r\n[ti]\r\n[xx:yy]\r\n"
        "[00:01.00]a");
    EXPECT_EQ(item.title, "Song");
    EXPECT_EQ(item.author, "Singer");
    EXPECT_EQ(item.album, "Album");
    EXPECT_EQ(item.byWorker, "Maker");
    EXPECT_EQ(item.offset, -250);
    EXPECT_EQ(LyricItem::parseLyric("[offset:]\n[00:01.00]a").offset, 0);
    EXPECT_EQ(LyricItem::parseLyric("[offset:abc]\n[00:01.00]a").offset, 0);
    // A value stops at a second colon.
    EXPECT_EQ(LyricItem::parseLyric("[ti:Re: Song]\n[00:01.00]a").title, "Re");
}

TEST(LyricParseTest, FindsTheLineAboutToBeSung) {
    LyricItem item = LyricItem::parseLyric("[00:01.00]a\n[00:03.00]b\n[01:00.00]c");
    struct Case {
        long seconds, index;
    };
    for (auto c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 1}, Case{4, 2}, Case{60, 2}, Case{61, -1}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(item.indexOfFirstLineFrom(c.seconds * 100), c.index);
    }
    EXPECT_EQ(LyricItem().indexOfFirstLineFrom(0), -1);
}

TEST(LyricParseTest, PlaceholderAndDictionaryLines) {
    auto placeholder = LyricItem::placeholder();
    ASSERT_EQ(linesOf(placeholder), (Lines{{99999999, "暂无歌词..."}}));
    EXPECT_EQ(placeholder.timeCostOnLoading, 0);
    EXPECT_EQ(LyricLine::fromDictionary({{"lrc", "x"}, {"startTime", 300}}), (LyricLine{"x", 300}));
    EXPECT_EQ(LyricLine::fromDictionary("text"), (LyricLine{"", 0}));
    EXPECT_EQ(LyricLine::fromDictionary((LyricLine{"y", 5}).toDictionary()), (LyricLine{"y", 5}));
}

}  // namespace
