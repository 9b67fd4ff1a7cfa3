// Lyrics built to cost far more than their bytes, served by the stand-in to
// the song screen: what the screen keeps and what its lyric view measures
// stay within the lyric's bounds, whatever the answer holds.
#include <gtest/gtest.h>

#include <malloc.h>

#include <ostream>
#include <set>

#include "ResultScreenTestSupport.h"
#include "platform/ui/NavigationController.h"
#include "player/LyricItem.h"
#include "screens/home/SingleResultViewController.h"
#include "standin/MusicService.h"

namespace {

using resultscreentest::ResultScreenTest;

// Heap bytes in use now, the large blocks mapped apart included.
size_t heapInUse() {
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::string repeated(const std::string& part, size_t times) {
    std::string text;
    text.reserve(part.size() * times);
    for (size_t i = 0; i < times; ++i) text += part;
    return text;
}

std::string hundredThousandLines() {
    std::string text;
    for (int i = 0; i < 100'000; ++i)
        text += "[" + std::to_string(i / 6000) + ":" + std::to_string(i / 100 % 60) + "." + std::to_string(i % 100) +
                "]line " + std::to_string(i) + "\n";
    return text;
}

// The lyric is made when its test runs: listing the tests (which every run
// of the suite does first, on a machine that may be busy) makes none of
// these megabytes.
struct Shape {
    const char* what;
    std::string (*lyric)();
    friend void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.what; }
};

class HostileLyricTest : public ResultScreenTest, public testing::WithParamInterface<Shape> {
protected:
    std::shared_ptr<SingleResultViewController> open() {
        setLanguage("zh-Hans");
        SingleResultViewController::presentSingleWithTrack(root, song("md5x"), true);
        settle();
        auto nav = std::dynamic_pointer_cast<platform::NavigationController>(root->presentedViewController());
        return nav ? std::dynamic_pointer_cast<SingleResultViewController>(nav->viewControllers().front()) : nullptr;
    }
};

TEST_P(HostileLyricTest, TheSongScreenHoldsWhatItsLyricShows) {
    const std::string lyric = GetParam().lyric();
    server->music().setLyrics("md5x", lyric);
    const size_t heapBefore = heapInUse();
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(pumpUntil([&] { return screen->lyricItem() && screen->lrcView(); }, testsupport::realTimeBound(60)))
        << "the lyric never came";
    settle();
    const auto& item = *screen->lyricItem();
    ASSERT_TRUE(item.lrcArray);
    const auto& lines = *item.lrcArray;
    EXPECT_LE(lines.size(), LyricItem::kMaxLines);
    EXPECT_TRUE(item.linesLeftOut || lines.size() < LyricItem::kMaxLines);
    size_t held = 0, shown = 0;
    std::set<const std::string*> texts;
    for (const auto& line : lines) {
        shown += line.lrc().size();
        if (texts.insert(line.sharedText().get()).second) held += line.lrc().size();
    }
    EXPECT_LE(held, lyric.size()) << "the texts the screen keeps";
    EXPECT_LE(shown, LyricItem::kMaxTextBytes) << "the text its rows lay out";
    // The stand-in keeps its own copy of the answer and the cache one more.
    EXPECT_LT(heapInUse() - std::min(heapInUse(), heapBefore), 4 * lyric.size() + (64u << 20)) << "heap grown";

    // Followed for a while where its times let it: only rows near the
    // screen are measured, each within the view.
    auto view = screen->lrcView();
    for (int i = 0; i < 20; ++i) settle(1);
    EXPECT_LT(view->rowsMeasured(), 2'000u);
    const double tallest = view->table()->bounds().height() + 8;
    for (const auto& path : view->table()->indexPathsForVisibleRows())
        EXPECT_LE(view->table()->rectForRow(path).height(), tallest) << "row " << path.row;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, HostileLyricTest,
    testing::Values(Shape{"TagsBeforeAQuarterMegabyte",
                          [] { return repeated("[0]", 2'000) + std::string(250'000, 'w'); }},
                    Shape{"MillionsOfTagsBeforeOneLetter", [] { return repeated("[0]", 2'700'000) + "a"; }},
                    Shape{"AHundredThousandLines", hundredThousandLines},
                    Shape{"AMegabyteLineWithoutASpace",
                          [] {
                              return "[00:01.00]one\n[00:02.00]" + std::string(1'000'000, 'm') + "\n" +
                                     repeated("[00:09.00]after\n", 6);
                          }}),
    [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.what); });

}  // namespace
