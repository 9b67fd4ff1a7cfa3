/*
 * Exercises the lyric view and the lyric sharing picker through a real window, a test driver that
 * finds and taps views by their text, and a clock the tests advance. Each lyric test feeds a line
 * array with setLrcArray, moves the time with updateLyricWithTime, lays the window out, and then
 * reads the highlighted row, the cell colours, the row heights or the measuring counters. The
 * share tests replace the lyric view with a picker, tap rows the way a finger would, and record
 * what the picker hands its delegate on share and on back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/Painter.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "player/LyricCell.h"
#include "player/LyricItem.h"
#include "player/LyricShareView.h"
#include "player/LyricShareViewCell.h"
#include "player/LyricView.h"
#include "support/PlatformTest.h"

namespace {

using platform::Rect;

// Three lines timed 100, 300 and 6000 in the units the view compares against whole seconds; the
// highlight cases below are written against these times.
std::vector<LyricLine> threeLines() { return {{"a", 100}, {"b", 300}, {"c", 6000}}; }

class LyricViewTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = std::make_shared<platform::Window>();
        window->makeKeyAndVisible();
        driver = std::make_unique<platform::TestDriver>(window);
        // The view starts 100 points down the window, so the touch at (160, 250) in the drag test
        // lands inside it.
        view = platform::construct<LyricView>(Rect(0, 100, 320, 320));
        window->addSubview(view);
    }
    std::shared_ptr<platform::Window> window;
    std::unique_ptr<platform::TestDriver> driver;
    std::shared_ptr<LyricView> view;
};

TEST_F(LyricViewTest, HighlightsTheLineAboutToBeSung) {
    view->setLrcArray(threeLines());
    struct Case {
        long seconds, row;
    };
    // Zero and one second light nothing, two and three seconds light row 1, and from four seconds
    // on row 2 stays lit, even well past the last line's time of 6000.
    for (auto c : {Case{0, -1}, Case{1, -1}, Case{2, 1}, Case{3, 1}, Case{4, 2}, Case{30, 2}, Case{60, 2},
                   Case{61, 2}, Case{200, 2}}) {
        SCOPED_TRACE(c.seconds);
        view->updateLyricWithTime(c.seconds);
        EXPECT_EQ(view->highlightedRow(), c.row);
    }
    // The colour checks below read cells of the laid-out table for rows 2 and 1.
    window->layoutTree();
    auto highlighted = std::dynamic_pointer_cast<LyricCell>(view->table()->cellForRow({0, 2}));
    ASSERT_TRUE(highlighted);
    EXPECT_EQ(highlighted->lrcLabel()->textColor(), LyricCell::kHighlight);
    auto other = std::dynamic_pointer_cast<LyricCell>(view->table()->cellForRow({0, 1}));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->lrcLabel()->textColor(), LyricCell::kNormal);
}

TEST_F(LyricViewTest, OnlyOneLineIsLitWhenThePositionJumpsBack) {
    // A live estimate far into the song, then the player starting near its beginning.
    std::vector<LyricLine> lines;
    // Lines timed 200 + 400·i: at 22 s the expected row is 5 (200 + 400·5 = 2200 = 22·100), and at
    // 3 s it is 1 (600 is the first time not before 300).
    for (int i = 0; i < 12; ++i) lines.push_back({"line " + std::to_string(i), 200 + i * 400});
    view->setLrcArray(lines);
    view->updateLyricWithTime(22);
    ASSERT_EQ(view->highlightedRow(), 5);
    // Lays out while row 5 is lit, so a cell for row 5 has already been coloured before the jump
    // back.
    window->layoutTree();
    view->updateLyricWithTime(3);
    ASSERT_EQ(view->highlightedRow(), 1);
    // Runs the clock so the scroll back to row 1 completes before the visible cells are read.
    advance(1);  // the scroll back
    window->layoutTree();
    std::vector<int> lit;
    for (const auto& cell : view->table()->visibleCells())
        if (auto lyric = std::dynamic_pointer_cast<LyricCell>(cell);
            lyric && lyric->lrcLabel()->textColor() == LyricCell::kHighlight)
            lit.push_back(lyric->lrcLabel()->text() == "line 1" ? 1 : -1);
    EXPECT_EQ(lit, std::vector<int>{1}) << "one lit line, the player's";
}

TEST_F(LyricViewTest, ThePlaceholderIsNeverHighlightedAndHidesTheTip) {
    EXPECT_TRUE(driver->findByText("loading"));  // no lines yet
    EXPECT_TRUE(driver->findByText(LyricView::kTip));
    EXPECT_TRUE(view->tipShimmering());
    // Loading the placeholder lyric hides the tip; the expected row stays -1 at 5 s and the
    // no-lyric text is shown.
    view->setLrcArray(*LyricItem::placeholder().lrcArray);
    view->updateLyricWithTime(5);
    EXPECT_EQ(view->highlightedRow(), -1);
    EXPECT_FALSE(driver->findByText(LyricView::kTip));
    EXPECT_TRUE(driver->findByText("暂无歌词..."));
    // Ten real lines arriving after the placeholder do not bring the tip back.
    view->setLrcArray(std::vector<LyricLine>(10, LyricLine{"x", 1}));
    EXPECT_FALSE(driver->findByText(LyricView::kTip));  // hidden for good
}

TEST_F(LyricViewTest, AFingerOnTheLyricHoldsItStill) {
    view->setLrcArray(threeLines());
    view->updateLyricWithTime(2);
    window->layoutTree();
    // While a finger is down the view reports dragging and keeps row 1 lit even though 10 s would
    // light row 2; the same time after touch-up does move it.
    window->touchDown({160, 250});
    EXPECT_TRUE(view->isDragging());
    view->updateLyricWithTime(10);
    EXPECT_EQ(view->highlightedRow(), 1);
    window->touchUp({160, 250});
    EXPECT_FALSE(view->isDragging());
    view->updateLyricWithTime(10);
    EXPECT_EQ(view->highlightedRow(), 2);
}

// A lyric of 100,000 lines 10 ms apart: opening it and following it for
// three minutes asks only the rows near the screen for their heights; the
// lit line changes colour without the table being reloaded.
TEST_F(LyricViewTest, AHundredThousandLinesCostWhatTheViewShows) {
    std::vector<LyricLine> lines;
    lines.reserve(100'000);
    // Line i is timed i, so second s lights row s·100, and the last of the 180 steps lights row
    // 18000.
    for (long i = 0; i < 100'000; ++i) lines.push_back({"line " + std::to_string(i), i});
    view->setLrcArray(std::move(lines));
    window->layoutTree();
    // Baseline counts taken right after opening; the following loop is judged by how much they
    // grow.
    const size_t measured = view->rowsMeasured(), estimated = view->rowsEstimated();
    EXPECT_LT(measured, 100u) << "rows measured to open the lyric";
    EXPECT_LE(estimated, 100'001u) << "one estimate a row";
    for (long second = 1; second <= 180; ++second) {
        view->updateLyricWithTime(second);
        ASSERT_EQ(view->highlightedRow(), second * 100);
        advance(0.5);
        window->layoutTree();
    }
    // At most 7,200 rows measured across 180 steps, under 40 a step, and an unchanged estimate
    // count shows that no reload re-estimated all 100,000 rows.
    EXPECT_LT(view->rowsMeasured() - measured, 180u * 40u) << "rows measured while following 180 lit lines";
    EXPECT_EQ(view->rowsEstimated(), estimated) << "the table was reloaded while following";
    size_t lit = 0;
    for (const auto& cell : view->table()->visibleCells())
        if (auto lyric = std::dynamic_pointer_cast<LyricCell>(cell);
            lyric && lyric->lrcLabel()->textColor() == LyricCell::kHighlight) {
            ++lit;
            EXPECT_EQ(lyric->lrcLabel()->text(), "line 18000");
        }
    EXPECT_EQ(lit, 1u);
}

// One line of a megabyte without a space: its row is measured and drawn
// within what the lyric's table shows, not within a height no screen has.
TEST_F(LyricViewTest, ALineOfAMegabyteIsNoTallerThanTheView) {
    std::vector<LyricLine> lines{{"before", 100}, {std::string(1'000'000, 'm'), 200}, {"after", 300}};
    view->setLrcArray(std::move(lines));
    view->updateLyricWithTime(2);
    window->layoutTree();
    // The tallest allowed row is the table's visible height plus 8 points, for both the row rect
    // and the label frame inside it.
    const double tallest = view->table()->bounds().height() + 8;
    EXPECT_LE(view->table()->rectForRow({0, 1}).height(), tallest);
    auto cell = std::dynamic_pointer_cast<LyricCell>(view->table()->cellForRow({0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_LE(cell->lrcLabel()->frame().height(), tallest);
    EXPECT_EQ(cell->lrcLabel()->textColor(), LyricCell::kHighlight);
}

// A row is measured within the width its text is drawn in (280 points): a
// line a little wider than that wraps, and its row takes the room of the two
// lines drawn, not of one, or its second line would run over the next row.
// Every row is whole points high, so the rows below start on the pixel grid.
TEST_F(LyricViewTest, ARowHoldsTheLinesItsTextIsDrawnInAndIsWholePointsHigh) {
    const platform::Font font = platform::Font::system(14);
    constexpr double kDrawnWidth = 280;
    // Widths are measured in the 14-point system font, which the test assumes the cells draw in.
    const auto width = [&](const std::string& text) { return platform::measureText(text, font).width; };
    // Words while they fit, then narrow letters one at a time: the first
    // text wider than the drawn width is wider by less than a letter.
    std::string between = "lanterns";
    // A word is appended only when the text still fits within 280 points, so the string stays one
    // line wide until the 'i' padding below.
    for (const char* word : {"drift", "over", "the", "harbour", "while", "slow", "boats", "carry", "night", "home",
                             "across", "still", "water", "under", "the", "moon"})
        if (width(between + " " + word) <= kDrawnWidth) between += std::string(" ") + word;
    between += ' ';
    while (width(between) <= kDrawnWidth) between += 'i';
    ASSERT_LT(width(between), kDrawnWidth + 10);
    // The same text with more words after it also wraps to exactly two lines, so its row is
    // expected to equal the just-too-wide row's height.
    const std::string twoLines = between + " and a few words more";
    const std::vector<LyricLine> lines{{"one line", 100}, {between, 200}, {twoLines, 300}, {"", 400}};
    view->setLrcArray(lines);
    window->layoutTree();
    const auto height = [&](int row) { return view->table()->rectForRow({0, row}).height(); };
    EXPECT_GT(height(1), height(0)) << "a line wider than its text's width took the room of one line";
    EXPECT_EQ(height(1), height(2)) << "two lines drawn take two lines' room";
    for (int row = 0; row < int(lines.size()); ++row) {
        SCOPED_TRACE(row);
        // Also covers the empty line in row 3, whose height must still be whole points.
        EXPECT_EQ(height(row), std::round(height(row))) << "a row's height is whole points";
        auto cell = std::dynamic_pointer_cast<LyricCell>(view->table()->cellForRow({0, row}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->lrcLabel()->frame().height(), std::round(cell->lrcLabel()->frame().height()));
    }
}

// The tip shimmers as soon as the view is created and stops once the view leaves its superview.
TEST_F(LyricViewTest, RemovalStopsTheShimmer) {
    EXPECT_TRUE(view->tipShimmering());
    view->removeFromSuperview();
    EXPECT_FALSE(view->tipShimmering());
}

// Records each delegate answer in order; nullopt stands for back and a string for share.
class RecordingShare : public LyricShareViewDelegate {
public:
    std::vector<std::optional<std::string>> answers;
    void shareLyricWithString(const std::optional<std::string>& text) override { answers.push_back(text); }
};

class LyricShareViewTest : public LyricViewTest {
protected:
    void SetUp() override {
        LyricViewTest::SetUp();
        // Takes the lyric view out of the window so that text searches only find the picker's
        // rows.
        view->removeFromSuperview();
        picker = platform::construct<LyricShareView>(Rect(0, 0, 320, 568));
        picker->setDelegate(share);
        picker->setLyricArray({{"line one", 100}, {"line two", 200}, {"line three", 300}});
        window->addSubview(picker);
        window->layoutTree();
    }
    // Taps the row showing the text, as a finger would.
    platform::DriverResult tapLine(const std::string& text) {
        // Climbs from the label through its superviews to the first share cell and taps that cell,
        // not the label.
        auto label = driver->findByText(text);
        if (!label) return platform::DriverResult::failure("no line " + text);
        for (auto v = label->superview(); v; v = v->superview())
            if (auto cell = std::dynamic_pointer_cast<LyricShareViewCell>(v)) return driver->tap(cell);
        return platform::DriverResult::failure(text + " is in no row");
    }
    std::shared_ptr<LyricShareView> picker;
    std::shared_ptr<RecordingShare> share = std::make_shared<RecordingShare>();
};

// Chooses row 3 and then row 1; the shared text still follows list order, and each chosen line is
// followed by a comma.
TEST_F(LyricShareViewTest, SharesTheChosenLinesInListOrder) {
    ASSERT_TRUE(tapLine("line three"));
    ASSERT_TRUE(tapLine("line one"));
    auto chosen = std::dynamic_pointer_cast<LyricShareViewCell>(picker->table()->cellForRow({0, 0}));
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->focused());
    EXPECT_EQ(chosen->lrcText()->textColor(), LyricShareViewCell::kChosenText);
    ASSERT_TRUE(driver->tap(picker->shareButton()));
    ASSERT_EQ(share->answers.size(), 1u);
    // A chosen row is focused and shows the chosen text colour, and the share text ends with a
    // trailing comma.
    EXPECT_EQ(share->answers[0], "line one,line three,");

    ASSERT_TRUE(tapLine("line one"));  // a second tap takes it back
    ASSERT_TRUE(driver->tap(picker->shareButton()));
    EXPECT_EQ(share->answers[1], "line three,");
}

// Share with nothing chosen sends the empty string, while back sends nullopt, so the delegate can
// tell the two apart.
TEST_F(LyricShareViewTest, NothingChosenSharesTheEmptyTextAndBackSharesNothing) {
    ASSERT_TRUE(driver->tap(picker->shareButton()));
    ASSERT_TRUE(driver->tap(picker->backButton()));
    ASSERT_EQ(share->answers.size(), 2u);
    EXPECT_EQ(share->answers[0], "");
    EXPECT_EQ(share->answers[1], std::nullopt);
}

TEST_F(LyricShareViewTest, ReopeningStartsWithNothingChosen) {
    ASSERT_TRUE(tapLine("line two"));
    // The selection holds one 0/1 flag per row in list order; here only the middle row is chosen.
    EXPECT_EQ(picker->selection(), (std::vector<int>{0, 1, 0}));
    picker->removeFromSuperview();
    window->addSubview(picker);
    window->layoutTree();
    // Leaving and re-entering the window clears every flag, and sharing afterwards sends the empty
    // string.
    EXPECT_EQ(picker->selection(), (std::vector<int>{0, 0, 0}));
    ASSERT_TRUE(driver->tap(picker->shareButton()));
    EXPECT_EQ(share->answers.back(), "");
}

}  // namespace
