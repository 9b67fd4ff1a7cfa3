/*
 * Checks how a table view handles a very long list whose delegate offers row estimates. Rows are
 * measured only near the screen, unmeasured rows take their 44-point estimate in the content size,
 * and no row is measured twice. LongList counts every height request per row, and expectWholeRows
 * checks that the visible cells tile the bounds in row order at their true heights. Scroll, drag
 * and rectForRow tests then check that learning the heights of rows above what is shown never
 * moves it on screen. A separate test pins down the top, rowAt and total arithmetic of RowHeights.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/ui/Label.h"
#include "platform/ui/RowHeights.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

// A long list whose rows guess 44 points and measure 30 to 98, counting
// what it is asked.
class LongList : public TableViewDataSource, public TableViewDelegate {
public:
    int rows = 100000;
    bool estimates = true;
    // Tests read its size as the number of distinct rows measured and its counts to prove each row
    // was asked once.
    std::map<int, int> measured;  // row -> times heightForRow was asked

    // Cycles through 30, 47, 64, 81 and 98. Row 0 gives 30; row 1 gives 7 % 5 = 2, so 30 + 34 =
    // 64.
    static double trueHeight(int row) { return 30 + (row * 7 % 5) * 17; }
    int numberOfRows(TableView&, int) override { return rows; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath path) override {
        auto cell = table.dequeueReusableCell("row");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "row");
        cell->textLabel()->setText("row " + std::to_string(path.row));
        return cell;
    }
    std::optional<double> heightForRow(TableView&, IndexPath path) override {
        ++measured[path.row];
        return trueHeight(path.row);
    }
    // With estimates false the table has no guess, and the test below expects every row to be
    // measured up front.
    std::optional<double> estimatedHeightForRow(TableView&, IndexPath) override {
        return estimates ? std::optional<double>(44) : std::nullopt;
    }
};

class TableViewEstimatesTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = std::make_shared<Window>();
        list = std::make_shared<LongList>();
        table = std::make_shared<TableView>(Rect(0, 0, 320, 400));
        table->setDataSource(list);
        table->setDelegate(list);
        window->addSubview(table);
        window->layoutTree();
    }
    // The visible cells, top to bottom, must be consecutive rows that touch
    // (no gap, no overlap), each as high as it measures and saying its row,
    // and together cover the visible part.
    void expectWholeRows(const std::string& where) {
        auto cells = table->visibleCells();
        ASSERT_FALSE(cells.empty()) << where;
        // Sorted by top because the checks must not depend on the order visibleCells returns.
        std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a->frame().minY() < b->frame().minY(); });
        const Rect shown = table->bounds();
        // max and min allow for bounds that start above the content (negative minY) or reach past
        // its end, where rows cannot touch the edges of the bounds.
        EXPECT_LE(cells.front()->frame().minY(), std::max(shown.minY(), 0.0)) << where;
        EXPECT_GE(cells.back()->frame().maxY(), std::min(shown.maxY(), table->contentSize().height)) << where;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            auto path = table->indexPathForCell(*cells[i]);
            // ASSERT in this helper returns only from the helper; the calling test goes on.
            ASSERT_TRUE(path) << where;
            EXPECT_EQ(cells[i]->textLabel()->text(), "row " + std::to_string(path->row)) << where;
            EXPECT_DOUBLE_EQ(cells[i]->frame().height(), LongList::trueHeight(path->row)) << where;
            if (i == 0) continue;
            auto before = table->indexPathForCell(*cells[i - 1]);
            EXPECT_EQ(path->row, before->row + 1) << where;
            EXPECT_DOUBLE_EQ(cells[i]->frame().minY(), cells[i - 1]->frame().maxY()) << where;
        }
    }
    void drag(Point from, Point to, int steps) {
        window->touchDown(from);
        for (int i = 1; i <= steps; ++i)
            window->touchMove({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        window->touchUp(to);
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<LongList> list;
    std::shared_ptr<TableView> table;
};

TEST(RowHeightsTest, TopsRowsAtPointsAndChanges) {
    // Tops are 0, 10, 10, 30 and 60; the zero-height row 1 shares its top with row 2.
    RowHeights rows({10, 0, 20, 30, 5});
    EXPECT_DOUBLE_EQ(rows.total(), 65);
    EXPECT_DOUBLE_EQ(rows.top(3), 30);
    struct Case {
        double y;
        int row;
    };
    // A y belongs to the row whose span holds it, so y 10 goes to row 2 and never to the empty row
    // 1. y -1 gives -1, and 65 or beyond gives 5, the row count.
    for (auto c : std::vector<Case>{{-1, -1}, {0, 0}, {9.5, 0}, {10, 2}, {29.9, 2}, {30, 3}, {64, 4}, {65, 5}, {99, 5}})
        EXPECT_EQ(rows.rowAt(c.y), c.row) << c.y;
    // Row 1 now spans 10..17, which moves row 2's top to 17 and the total from 65 to 72.
    rows.setHeight(1, 7);
    EXPECT_DOUBLE_EQ(rows.top(2), 17);
    EXPECT_EQ(rows.rowAt(12), 1);
    EXPECT_DOUBLE_EQ(rows.total(), 72);
    // An empty set answers 0, its row count, just as a full set answers its count past the end.
    EXPECT_EQ(RowHeights().rowAt(0), 0);
}

TEST_F(TableViewEstimatesTest, AReloadMeasuresOnlyTheRowsNearTheScreen) {
    EXPECT_LT(list->measured.size(), 40u) << "a hundred thousand rows, a screen's worth measured";
    EXPECT_TRUE(list->measured.contains(0));
    expectWholeRows("top");
    // The rows not yet measured take their estimate's room.
    EXPECT_GT(table->contentSize().height, 44.0 * 99000);
    list->measured.clear();
    table->reloadData();
    // A reload again measures only the rows near the screen.
    EXPECT_LT(list->measured.size(), 40u);
}

TEST_F(TableViewEstimatesTest, WithoutEstimatesEveryRowIsMeasuredAtOnce) {
    list->estimates = false;
    list->rows = 500;
    table->reloadData();
    EXPECT_EQ(list->measured.size(), 500u);
    double total = 0;
    // Without estimates the content height is exactly the sum of all 500 true heights.
    for (int r = 0; r < 500; ++r) total += LongList::trueHeight(r);
    EXPECT_DOUBLE_EQ(table->contentSize().height, total);
}

TEST_F(TableViewEstimatesTest, ScrollingToTheEndAndBackShowsWholeRowsInOrder) {
    table->scrollToRow({0, list->rows - 1}, TableView::ScrollPosition::Bottom, false);
    window->layoutTree();
    auto last = table->cellForRow({0, list->rows - 1});
    ASSERT_TRUE(last);
    // Bottom places the last row flush with the bottom of the bounds, and that position must also
    // be the maximum offset.
    EXPECT_DOUBLE_EQ(last->frame().maxY(), table->bounds().maxY()) << "the last row sits at the bottom";
    EXPECT_DOUBLE_EQ(table->contentOffset().y, table->maximumContentOffset().y) << "and that is the end";
    expectWholeRows("end");

    // Upwards through rows nobody measured yet: what is on screen stays put
    // while the rows above it learn their heights.
    for (int step = 0; step < 60; ++step) {
        auto cells = table->visibleCells();
        std::map<const TableViewCell*, double> screenTops;
        // A screen position is the frame top minus the content offset. It is keyed by cell first
        // and then by row, because cells are reused between steps.
        for (const auto& c : cells) screenTops[c.get()] = c->frame().minY() - table->contentOffset().y;
        std::map<int, double> rowTops;
        for (const auto& c : cells) rowTops[table->indexPathForCell(*c)->row] = screenTops[c.get()];
        table->setContentOffset({0, table->contentOffset().y - 150});
        window->layoutTree();
        expectWholeRows("up, step " + std::to_string(step));
        for (const auto& c : table->visibleCells()) {
            auto row = table->indexPathForCell(*c)->row;
            if (!rowTops.contains(row)) continue;
            // A row already on screen before the step must sit exactly 150 points lower. Any
            // height learned above it has to be absorbed by the offset, not shown as a jump.
            EXPECT_DOUBLE_EQ(c->frame().minY() - table->contentOffset().y, rowTops[row] + 150)
                << "row " << row << " moved only by the scroll, step " << step;
        }
    }

    table->scrollToRow({0, 50000}, TableView::ScrollPosition::Middle, false);
    window->layoutTree();
    auto middle = table->cellForRow({0, 50000});
    ASSERT_TRUE(middle);
    // Middle centres the row in the bounds to within a thousandth of a point.
    EXPECT_NEAR(middle->frame().midY(), table->bounds().midY(), 0.001);
    expectWholeRows("middle");
    for (int step = 0; step < 40; ++step) {
        table->setContentOffset({0, table->contentOffset().y + 130});
        window->layoutTree();
        expectWholeRows("down from the middle, step " + std::to_string(step));
    }
    // Across the scroll to the end, 60 steps up, the jump to the middle and 40 steps down, no
    // row's height is asked for twice.
    for (const auto& [row, times] : list->measured) EXPECT_EQ(times, 1) << "row " << row << " measured once";
}

TEST_F(TableViewEstimatesTest, AFingerDragKeepsItsRowWhileRowsAboveAreMeasured) {
    table->scrollToRow({0, 70000}, TableView::ScrollPosition::Top, false);
    window->layoutTree();
    // 14 moves of 20 points carry the finger 280 points down, scrolling up into rows that have not
    // been measured yet.
    drag({100, 100}, {100, 380}, 14);
    window->layoutTree();
    expectWholeRows("after the drag");
    // The finger went down 280 points: the row under it at the start is
    // 280 points lower on screen.
    auto row = table->cellForRow({0, 70000});
    ASSERT_TRUE(row);
    // Under Top, row 70000 started at screen top 0, so it must now sit at exactly 280, whatever
    // heights were learned above it.
    EXPECT_DOUBLE_EQ(row->frame().minY() - table->contentOffset().y, 280);
}

// Asking where a row far above the screen is measures it; its true height
// differs from its guess, and what the user sees stays where it was.
TEST_F(TableViewEstimatesTest, MeasuringRowsFarAboveTheScreenLeavesWhatIsShownInPlace) {
    table->scrollToRow({0, 70000}, TableView::ScrollPosition::Top, false);
    window->layoutTree();
    const auto onScreen = [&] {
        std::map<int, double> tops;
        for (const auto& cell : table->visibleCells())
            tops[table->indexPathForCell(*cell)->row] = cell->frame().minY() - table->contentOffset().y;
        return tops;
    };
    const auto shown = onScreen();
    ASSERT_TRUE(shown.contains(70000));
    // Fourteen points shorter and twenty taller than guessed.
    for (int row : {100, 101}) {
        ASSERT_FALSE(list->measured.contains(row));
        // By trueHeight, row 100 is 30 and row 101 is 64.
        ASSERT_NE(LongList::trueHeight(row), 44);
    }
    const double before = table->rectForRow({0, 70000}).minY() - table->contentOffset().y;
    EXPECT_DOUBLE_EQ(table->rectForRow({0, 100}).height(), LongList::trueHeight(100));
    EXPECT_DOUBLE_EQ(table->rectForRow({0, 101}).height(), LongList::trueHeight(101));
    // The two rows together add 6 points above row 70000 (-14 + 20). Keeping its screen top
    // therefore needs the content offset to move by the same 6.
    EXPECT_DOUBLE_EQ(table->rectForRow({0, 70000}).minY() - table->contentOffset().y, before)
        << "the first row shown moved";
    window->layoutTree();
    // After layout every visible row keeps its screen top, not just the first one.
    EXPECT_EQ(onScreen(), shown);
    expectWholeRows("after measuring rows far above");
}

TEST_F(TableViewEstimatesTest, RectForARowMeasuresItAndReloadingARowKeepsTheOthers) {
    EXPECT_FALSE(list->measured.contains(90000));
    // rectForRow measures an unmeasured row on the spot and returns its true height.
    EXPECT_DOUBLE_EQ(table->rectForRow({0, 90000}).height(), LongList::trueHeight(90000));
    EXPECT_TRUE(list->measured.contains(90000));
    const auto before = list->measured;
    table->reloadRows({{0, 2}});
    for (const auto& [row, times] : list->measured)
        EXPECT_EQ(times, before.contains(row) ? before.at(row) + (row == 2 ? 1 : 0) : 1) << "row " << row;
    expectWholeRows("after reloading a row");
}

}  // namespace
