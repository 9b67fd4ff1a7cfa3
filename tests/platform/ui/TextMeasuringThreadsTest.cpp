#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/ui/FontCacheLock.h"
#include "platform/ui/PageLayoutWorker.h"
#include "platform/ui/TextRun.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

class TextMeasuringThreadsTest : public testsupport::PlatformTest {};

// Pages are measured on the layout thread while the main thread measures
// rows and draws. Each thread keeps its own Pango font map, but the drawing
// library's sized fonts under them are one cache for the whole process,
// which both threads use and lock. Here the threads take turns through
// relaxed flags only, so under the race detector nothing orders them but the
// text libraries' own locks and FontCacheLock (see tests/sanitizers/tsan.supp
// for the library's unlocks the detector misses).
TEST_F(TextMeasuringThreadsTest, BothThreadsMeasureAStyleAlikeTakingTurnsThroughRelaxedFlagsOnly) {
    // A size and weight no other measuring asks for, so both threads make
    // their fonts for it here.
    const TextStyle style{TextStyle::Family::Sans, 13.25, 700, false};
    const std::string text = "Night Song \xe5\xa4\x9c\xe6\x9b\xb2 42";
    struct Turns {
        std::atomic<int> step{0};  // relaxed: orders nothing
        std::atomic<bool> done{false};
        TextRunMetrics metrics;
        double before = 0;
        double after = 0;
    };
    auto turns = std::make_shared<Turns>();
    PageLayoutWorker::shared().async([turns, style, text] {
        // As a page's font is made and its words measured.
        turns->metrics = measureTextStyle(style);
        turns->before = measureTextRun(text, style);
        turns->step.store(1, std::memory_order_relaxed);
        while (turns->step.load(std::memory_order_relaxed) != 2) std::this_thread::yield();
        turns->after = measureTextRun(text, style);
        turns->done.store(true, std::memory_order_release);
    });
    while (turns->step.load(std::memory_order_relaxed) != 1) std::this_thread::yield();
    const TextRunMetrics metrics = measureTextStyle(style);
    const double width = measureTextRun(text, style);
    turns->step.store(2, std::memory_order_relaxed);
    while (!turns->done.load(std::memory_order_acquire)) std::this_thread::yield();

    EXPECT_GT(width, 0);
    EXPECT_EQ(width, turns->before);
    EXPECT_EQ(width, turns->after);
    EXPECT_EQ(metrics.ascent, turns->metrics.ascent);
    EXPECT_EQ(metrics.descent, turns->metrics.descent);
    EXPECT_EQ(metrics.xHeight, turns->metrics.xHeight);
}

// The drawing library under Pango keeps one cache of sized fonts and their
// glyphs for the whole process, and can deadlock when two threads load
// glyphs at once while it is full; a thread measures only while no other is
// measuring or drawing.
TEST_F(TextMeasuringThreadsTest, ALayoutThreadMeasuresOnlyOnceTheMainThreadHasLetGoOfTheFonts) {
    auto measured = std::make_shared<std::atomic<bool>>(false);
    {
        textlayout::FontCacheLock fonts;  // as the main thread holds them through a frame
        PageLayoutWorker::shared().async([measured] {
            measureTextRun("Page", TextStyle{});
            *measured = true;
        });
        ASSERT_TRUE(pumpUntil([&] { return textlayout::FontCacheLock::waiting() == 1 || *measured; }));
        EXPECT_FALSE(*measured);
    }
    EXPECT_TRUE(pumpUntil([&] { return measured->load(); }));
}

}  // namespace
