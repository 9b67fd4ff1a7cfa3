#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/ui/PageLayoutWorker.h"
#include "platform/ui/TextRun.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

class TextMeasuringThreadsTest : public testsupport::PlatformTest {};

// Pages are measured on the layout thread while the main thread measures
// rows and draws. Each thread keeps its own Pango font map, but what lies
// under them is the text libraries' own and shared: the sized faces that
// the drawing library caches for the whole process, and the shaping buffer
// that Pango keeps for the whole process, each guarded by that library's
// own lock. Here the threads take turns through relaxed flags only, so
// nothing of ours orders one thread's measuring before the other's: under
// the race detector only the libraries' own locks stand between them (see
// tests/sanitizers/tsan.supp for the two the detector cannot see).
TEST_F(TextMeasuringThreadsTest, BothThreadsMeasureAStyleAlikeWithNothingOfOursBetweenThem) {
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

}  // namespace
