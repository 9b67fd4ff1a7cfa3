// measureText's remembered answers: told apart by their text, never by a
// hash alone; the least recently used go first; what they hold stays under
// their bound in bytes; and a long list measured again finds its answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasureCache.h"
#include "support/HeapMeasure.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

class TextMeasureCacheTest : public testsupport::PlatformTest {};

std::size_t sameHashForEveryText(std::string_view) { return 42; }

TextMeasureCache::Query rowOf(const std::string& text) {
    TextMeasureCache::Query query;
    query.text = text;
    query.size = 15;
    query.maxWidth = 284;
    query.maxHeight = kTallestMeasuredText;
    return query;
}

}  // namespace

TEST_F(TextMeasureCacheTest, TextsOfOneLengthAndHashKeepTheirOwnSizes) {
    TextMeasureCache cache(TextMeasureCache::kDefaultMaxBytes, &sameHashForEveryText);
    const std::string narrow = "iiiiiiii", wide = "WWWWWWWW";
    cache.insert(rowOf(narrow), {20, 18});
    EXPECT_FALSE(cache.find(rowOf(wide))) << "another text is not the one measured, whatever its hash";
    cache.insert(rowOf(wide), {90, 18});
    ASSERT_TRUE(cache.find(rowOf(narrow)));
    EXPECT_EQ(cache.find(rowOf(narrow))->width, 20);
    ASSERT_TRUE(cache.find(rowOf(wide)));
    EXPECT_EQ(cache.find(rowOf(wide))->width, 90);
    EXPECT_EQ(cache.entries(), 2u);
}

TEST_F(TextMeasureCacheTest, TheLeastRecentlyUsedAnswerGoesFirst) {
    const std::vector<std::string> texts = {"first row", "second row", "third row", "fourth row"};
    TextMeasureCache cache(3 * TextMeasureCache::entryBytes(10));
    for (std::size_t i = 0; i < 3; ++i) cache.insert(rowOf(texts[i]), {double(i), 1});
    ASSERT_TRUE(cache.find(rowOf(texts[0])));  // the first is used again
    cache.insert(rowOf(texts[3]), {3, 1});
    EXPECT_TRUE(cache.find(rowOf(texts[0]))) << "used lately: kept";
    EXPECT_FALSE(cache.find(rowOf(texts[1]))) << "the least recently used made room";
    EXPECT_TRUE(cache.find(rowOf(texts[2])));
    EXPECT_TRUE(cache.find(rowOf(texts[3])));
    EXPECT_LE(cache.bytes(), cache.maxBytes());
    EXPECT_EQ(cache.entries(), 3u) << "one left, the rest kept: nothing emptied whole";
}

TEST_F(TextMeasureCacheTest, WhatItHoldsStaysUnderItsBoundInBytes) {
    struct Case {
        std::string name;
        std::size_t textBytes;
    };
    const std::vector<Case> cases = {{"short labels (held in the string)", 8},
                                     {"list rows", 40},
                                     {"paragraphs", 2000}};
    constexpr std::size_t kBound = std::size_t(1) << 20;
    // Under a sanitizer the allocator is the sanitizer's and the C library's
    // figure stays still: the bound is checked there, the heap beside it not.
    const bool heapMeasured = testsupport::heapIsMeasured();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < 3 * kBound / TextMeasureCache::entryBytes(c.textBytes); ++i) {
            std::string text = std::to_string(i);
            text.resize(c.textBytes, 'x');
            texts.push_back(std::move(text));
        }
        const std::size_t before = testsupport::heapInUse();
        {
            TextMeasureCache cache(kBound);
            for (const auto& text : texts) cache.insert(rowOf(text), {1, 1});
            EXPECT_LE(cache.bytes(), kBound);
            EXPECT_GT(cache.bytes(), kBound - TextMeasureCache::entryBytes(c.textBytes)) << "it fills up to the bound";
            if (heapMeasured) {
                const std::size_t now = testsupport::heapInUse();
                const std::size_t held = now - std::min(before, now);
                EXPECT_LE(held, kBound + kBound / 8) << "the bytes charged are the bytes the heap holds";
                EXPECT_GE(held, kBound / 2);
            }
        }
    }
    TextMeasureCache tiny(100);
    tiny.insert(rowOf("a text bigger than the whole bound"), {1, 1});
    EXPECT_EQ(tiny.entries(), 0u);
    if (!heapMeasured) GTEST_SKIP() << "the bound was checked; the heap is not measured in this build";
}

TEST_F(TextMeasureCacheTest, ALongListMeasuredAgainFindsEveryAnswer) {
    // Ten thousand rows of a list (a long lyric, a chart), each measured as
    // a row is; then again, as each reload of the list measures them.
    std::vector<std::string> rows;
    for (int i = 0; i < 10000; ++i) rows.push_back("line " + std::to_string(i) + " of the night song 夜曲");
    const Font font = Font::system(15);
    for (const auto& row : rows) measureText(row, font, 284, 0, kTallestMeasuredText);
    const TextMeasureStats before = textMeasureStats();
    for (const auto& row : rows) measureText(row, font, 284, 0, kTallestMeasuredText);
    const TextMeasureStats after = textMeasureStats();
    EXPECT_EQ(after.misses - before.misses, 0u) << "no row is laid out again";
    EXPECT_EQ(after.hits - before.hits, rows.size());
    EXPECT_LE(after.bytes, TextMeasureCache::kDefaultMaxBytes);
}
