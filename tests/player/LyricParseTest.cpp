/*
 * Checks LyricItem::parseLyric on LRC text: time tags become timed lines sorted by start time,
 * head tags fill title, author, album, byWorker and offset, and kMaxLines and kMaxTextBytes cap
 * the result and set linesLeftOut. Also covers indexOfFirstLineFrom, the placeholder item and
 * LyricLine's dictionary form. The helpers flatten an item into (start, text) pairs, and into the
 * bytes of its distinct shared texts against the bytes its rows show.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "player/LyricItem.h"

namespace {

using Lines = std::vector<std::pair<long, std::string>>;

// An absent lrcArray gives an empty list, so cases expecting no lines compare equal whether the
// array is absent or empty.
Lines linesOf(const LyricItem& item) {
    Lines out;
    if (item.lrcArray)
        for (const auto& line : *item.lrcArray) out.emplace_back(line.startTime, line.lrc());
    return out;
}

TEST(LyricParseTest, ReadsRealWorldLrc) {
    struct Case {
        const char* what;
        std::string text;
        Lines lines;
    };
    // Times are in hundredths of a second with the fraction dropped: [00:03.50] gives 3 × 100 =
    // 300 and [01:23.45] gives 83 × 100 = 8300; a line carrying several tags yields one entry per
    // tag, and entries are sorted by time with equal times kept in text order.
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
        // lrcArray is present exactly when at least one timed line was found.
        EXPECT_EQ(item.lrcArray.has_value(), !c.lines.empty());
    }
}

// A whole song as a real lyric looks: 600 lines 0.7 s apart, every tenth a
// refrain sung again three times later, Chinese and Latin text.
std::string songOf600Lines() {
    // Head tags and CRLF line ends open the song, as the parser must skip them.
    std::string text = "[ti:Song]\r\n[ar:Singer]\r\n";
    char tag[32];
    for (int i = 0; i < 600; ++i) {
        const int hundredths = i * 70;
        for (int again = 0; again < (i % 10 == 0 ? 4 : 1); ++again) {
            const int at = hundredths + again * 21000;
            // Formats hundredths as [mm:ss.ff]: at = 21070 gives 21070 / 6000 = 3 minutes, 210 %
            // 60 = 30 seconds and 70, so [03:30.70].
            std::snprintf(tag, sizeof tag, "[%02d:%02d.%02d]", at / 6000, at / 100 % 60, at % 100);
            text += tag;
        }
        // Appending the index makes each line's text distinct, so only the tags of one line can
        // share a text.
        text += (i % 2 ? "我们一起唱这首歌，一起唱到天亮 " : "singing along to the music all night long, line ") +
                std::to_string(i) + "\r\n";
    }
    return text;
}

// The bytes of the distinct texts a lyric holds, and of the text its rows show.
std::pair<size_t, size_t> heldAndShown(const LyricItem& item) {
    size_t held = 0, shown = 0;
    std::set<const std::string*> texts;
    if (item.lrcArray)
        for (const auto& line : *item.lrcArray) {
            shown += line.lrc().size();
            // held counts a text's bytes once per distinct shared string, while shown counts them
            // for every row that displays it.
            if (texts.insert(line.sharedText().get()).second) held += line.lrc().size();
        }
    return {held, shown};
}

TEST(LyricParseTest, ASongsLyricComesThroughWholeAndItsRefrainsShareTheirText) {
    const std::string text = songOf600Lines();
    const LyricItem item = LyricItem::parseLyric(text);
    ASSERT_TRUE(item.lrcArray);
    EXPECT_EQ(item.lrcArray->size(), 600u + 60u * 3u);
    EXPECT_FALSE(item.linesLeftOut);
    const auto [held, shown] = heldAndShown(item);
    EXPECT_LT(held, text.size()) << "each text once, however many tags sing it";
    EXPECT_GT(shown, held);
    // The refrain of line 10 at its four times is one text.
    std::set<const std::string*> refrain;
    for (const auto& line : *item.lrcArray)
        if (line.lrc() == "singing along to the music all night long, line 10") refrain.insert(line.sharedText().get());
    EXPECT_EQ(refrain.size(), 1u);
}

TEST(LyricParseTest, TimeTagsCannotMultiplyTheTextPastTheLyricsBounds) {
    struct Case {
        const char* what;
        std::string text;
        size_t lines;        // lines kept
        std::string first;   // the first line's text begins so
    };
    // Four copies of 250,000 bytes fit the text budget and a fifth does not, so the repeated tags
    // are cut off by bytes rather than by count.
    const std::string quarterMegabyte(250'000, 'w');
    std::string tagsThenText;
    for (int i = 0; i < 2'000; ++i) tagsThenText += "[0]";
    std::string manyTags;
    for (int i = 0; i < 40'000; ++i) manyTags += "[0]";
    std::string millionsOfTags;
    // 2,700,000 tags of three bytes precede one letter; the line count, not the byte budget, stops
    // these.
    for (int i = 0; i < 2'700'000; ++i) millionsOfTags += "[0]";
    std::string manyLines;
    for (int i = 0; i < 100'000; ++i) manyLines += "[00:00." + std::to_string(i % 100) + "]line " + std::to_string(i) + "\n";
    const Case cases[] = {
        // 4 whole texts of 250,000 bytes fit the budget.
        {"2,000 tags before 250,000 bytes", tagsThenText + quarterMegabyte, 4, "www"},
        {"40,000 tags before 250,000 bytes", manyTags + quarterMegabyte, 4, "www"},
        {"2,700,000 tags before one letter", millionsOfTags + "a", LyricItem::kMaxLines, "a"},
        {"100,000 lines", manyLines, LyricItem::kMaxLines, "line 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LyricItem item = LyricItem::parseLyric(c.text);
        ASSERT_TRUE(item.lrcArray);
        EXPECT_EQ(item.lrcArray->size(), c.lines);
        EXPECT_EQ(item.totalLine, long(c.lines));
        // Every case exceeds a bound, so each must report lines left out.
        EXPECT_TRUE(item.linesLeftOut);
        EXPECT_EQ(item.lrcArray->front().lrc().substr(0, c.first.size()), c.first);
        const auto [held, shown] = heldAndShown(item);
        EXPECT_LE(held, c.text.size());
        // However many rows show a text, their shown bytes together stay within kMaxTextBytes.
        EXPECT_LE(shown, LyricItem::kMaxTextBytes);
    }
}

TEST(LyricParseTest, AFirstTextOverTheBudgetKeepsItsStartCutAtACharacter) {
    // Three tags before 1.2 MB of three-byte characters after two letters:
    // the budget falls inside a character.
    std::string text = "xy";
    while (text.size() < 1'200'000) text += "唱";
    // All three tags share one text whose first copy alone is over budget, so just one cut row
    // remains.
    const LyricItem item = LyricItem::parseLyric("[0][0][0]" + text);
    ASSERT_TRUE(item.lrcArray);
    ASSERT_EQ(item.lrcArray->size(), 1u);
    const std::string& cut = item.lrcArray->front().lrc();
    // Only whole three-byte characters follow "xy": with a budget of 10 bytes, 2 + 8 / 3 × 3 = 8
    // bytes would keep "xy" and two characters.
    EXPECT_EQ(cut.size(), 2 + (LyricItem::kMaxTextBytes - 2) / 3 * 3) << "ends between characters";
    EXPECT_EQ(cut, text.substr(0, cut.size()));
    EXPECT_TRUE(item.linesLeftOut);
}

TEST(LyricParseTest, ReadsTheHead) {
    LyricItem item = LyricItem::parseLyric(
        "\xEF\xBB\xBF[ti:Song]\r\n[ar:Singer]\r\n[al:Album]\r\n[by:Maker]\r\n[offset:-250]\r\n[ti]\r\n[xx:yy]\r\n"
        "[00:01.00]a");
    EXPECT_EQ(item.title, "Song");
    EXPECT_EQ(item.author, "Singer");
    EXPECT_EQ(item.album, "Album");
    EXPECT_EQ(item.byWorker, "Maker");
    // The offset is read signed; an empty or non-numeric value below gives 0, and [ti] without a
    // colon or the unknown [xx:yy] sets nothing.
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
    // Seconds become hundredths and the result is the first line starting at or after that time: 1
    // s is 100 and matches "a" at 100, 2 s is 200 and gives "b" at 300, 61 s is past "c" at 6000
    // and gives -1.
    for (auto c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 1}, Case{4, 2}, Case{60, 2}, Case{61, -1}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(item.indexOfFirstLineFrom(c.seconds * 100), c.index);
    }
    // An item without lines has no line to find.
    EXPECT_EQ(LyricItem().indexOfFirstLineFrom(0), -1);
}

TEST(LyricParseTest, PlaceholderAndDictionaryLines) {
    auto placeholder = LyricItem::placeholder();
    ASSERT_EQ(linesOf(placeholder), (Lines{{99999999, "暂无歌词..."}}));
    EXPECT_EQ(placeholder.timeCostOnLoading, 0);
    // fromDictionary reads the "lrc" and "startTime" keys; a plain string instead of a dictionary
    // gives an empty line at 0, and toDictionary round-trips through it unchanged.
    EXPECT_EQ(LyricLine::fromDictionary({{"lrc", "x"}, {"startTime", 300}}), (LyricLine{"x", 300}));
    EXPECT_EQ(LyricLine::fromDictionary("text"), (LyricLine{"", 0}));
    EXPECT_EQ(LyricLine::fromDictionary((LyricLine{"y", 5}).toDictionary()), (LyricLine{"y", 5}));
}

}  // namespace
