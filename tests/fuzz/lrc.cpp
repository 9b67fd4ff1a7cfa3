// Lyric files as the player reads them, and the line it highlights.
//
// Oracles: what the lyric holds (its distinct texts, its head values and its
// lines) stays within a small multiple of the bytes read, so a tag that
// copied its line's text would show at once (40 tags before 100 bytes of
// text hold 4,000 bytes from 220); the text its rows lay out stays within
// the lyric's own budget; one input's reading ends within its time budget.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "fuzz/FuzzSupport.h"
#include "player/LyricItem.h"

namespace {

// Each tag is at least 3 bytes ("[0]") and each distinct text or head value
// comes from bytes of its own: what is held is at most about 2.4 times the
// input; 4 leaves room, and the constant covers the placeholder-sized rest.
constexpr size_t kHeldFactor = 4;
constexpr size_t kHeldConstant = 1024;

double maxRatioSeen = 0;

size_t heldBy(const LyricItem& item) {
    size_t held = 0;
    for (const auto& value : {item.author, item.title, item.album, item.byWorker})
        if (value) held += value->size();
    if (!item.lrcArray) return held;
    std::unordered_set<const std::string*> texts;
    for (const auto& line : *item.lrcArray) {
        ++held;  // the line itself
        if (texts.insert(line.sharedText().get()).second) held += line.lrc().size();
    }
    return held;
}

size_t rowText(const LyricItem& item) {
    size_t total = 0;
    if (item.lrcArray)
        for (const auto& line : *item.lrcArray) total += line.lrc().size();
    return total;
}

// ZORVEK_FUZZ_RATIO=1 prints the largest held/read ratio met at the end of a
// run (run the program over a corpus to see it for that corpus).
void reportRatio() { std::fprintf(stderr, "lrc: largest held/read ratio %.3f\n", maxRatioSeen); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool reporting = [] {
        const char* flag = std::getenv("ZORVEK_FUZZ_RATIO");
        if (flag && std::string_view(flag) == "1") std::atexit(reportRatio);
        return true;
    }();
    (void)reporting;
    // libFuzzer's inputs (4 KiB) read in well under a millisecond; the budget
    // leaves room for a loaded machine's stalls (a 188-byte input once took
    // 531 ms under a load of 40 on 8 cores and 1 ms replayed).
    fuzzsupport::TimeBudget budget("lrc", std::chrono::milliseconds(1000));
    auto item = LyricItem::parseLyric(fuzzsupport::bytesOf(data, size));
    for (long at : {0L, 1L, 500L, 99999999L, -1L}) item.indexOfFirstLineFrom(at);
    const size_t held = heldBy(item);
    if (size > 0) maxRatioSeen = std::max(maxRatioSeen, double(held) / double(size));
    fuzzsupport::expectBuiltWithin("lrc: texts, head values and lines held", size, held, kHeldFactor, kHeldConstant);
    fuzzsupport::expectBuiltWithin("lrc: text the rows lay out", size, rowText(item), 0, LyricItem::kMaxTextBytes);
    if (item.lrcArray)
        fuzzsupport::expectBuiltWithin("lrc: lines", size, item.lrcArray->size(), 0, LyricItem::kMaxLines);
    return 0;
}
