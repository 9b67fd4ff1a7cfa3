/*
 * Drives a table view over a 100-row data source with 40-point rows and a 100-point row every
 * fifth. The tests check row placement, cell reuse, selection by tap, swipe and editing-mode
 * deletion, inserts and reloads, and the empty-text label. Rows records the cells it hands out,
 * the edits committed and the selections made, so each test can check what reached it. Deletion
 * goes through commitEditingStyle, which updates names before telling the table. The last test
 * swaps in a two-section source with no delegate to check default row and header heights.
 */
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "FingerTouches.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

// A list of named rows in one section; row i is 40 high, every fifth 100.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<std::string> names;
    bool editable = true;
    // Holds the distinct cell objects handed out, new or dequeued; its size shows how many cells
    // exist.
    std::set<const TableViewCell*> madeCells;
    std::vector<IndexPath> committed;
    std::vector<IndexPath> selected;

    int numberOfRows(TableView&, int) override { return static_cast<int>(names.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath path) override {
        auto cell = table.dequeueReusableCell("row");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, "row");
        madeCells.insert(cell.get());
        cell->textLabel()->setText(names[path.row]);
        return cell;
    }
    bool canEditRow(TableView&, IndexPath) override { return editable; }
    void commitEditingStyle(TableView& table, TableViewCell::EditingStyle style, IndexPath path) override {
        committed.push_back(path);
        if (style != TableViewCell::EditingStyle::Delete) return;
        // The name is removed before deleteRows, so the data source's count already matches the
        // table once the row is gone.
        names.erase(names.begin() + path.row);
        table.deleteRows({path}, true);
    }
    // Row 4 of each five is 100 high, so rows 0-3 fill 0..160 and row 4 fills 160..260.
    std::optional<double> heightForRow(TableView&, IndexPath path) override { return path.row % 5 == 4 ? 100 : 40; }
    void didSelectRow(TableView&, IndexPath path) override { selected.push_back(path); }
};

class TableViewTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = std::make_shared<Window>();
        rows = std::make_shared<Rows>();
        for (int i = 0; i < 100; ++i) rows->names.push_back("row " + std::to_string(i));
        table = std::make_shared<TableView>(Rect(0, 0, 320, 400));
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        window->layoutTree();
    }
    void drag(Point from, Point to, int steps = 10) { fingertouches::drag(*window, from, to, steps); }
    void tap(Point p) { fingertouches::tap(*window, p); }
    std::shared_ptr<Window> window;
    std::shared_ptr<Rows> rows;
    std::shared_ptr<TableView> table;
};

TEST_F(TableViewTest, VariableHeightsPlaceRowsAndSizeTheContent) {
    // Per five rows: 4 x 40 + 100 = 260.
    EXPECT_DOUBLE_EQ(table->contentSize().height, 20 * 260);
    EXPECT_EQ(table->rectForRow({0, 4}), Rect(0, 160, 320, 100));
    EXPECT_EQ(table->rectForRow({0, 5}), Rect(0, 260, 320, 40));
    // A row's top is inclusive: y 259 is still row 4, and y 260 starts row 5.
    EXPECT_EQ(table->indexPathForRowAt({10, 259}), (IndexPath{0, 4}));
    EXPECT_EQ(table->indexPathForRowAt({10, 260}), (IndexPath{0, 5}));
    auto cell = table->cellForRow({0, 4});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->frame(), Rect(0, 160, 320, 100));
}

TEST_F(TableViewTest, EmptyTextShowsOnlyWhileThereAreNoRows) {
    table->setEmptyText("Nothing here yet");
    ASSERT_TRUE(table->emptyLabel());
    EXPECT_TRUE(table->emptyLabel()->isHidden()) << "the table has rows";

    rows->names.clear();
    table->reloadData();
    EXPECT_FALSE(table->emptyLabel()->isHidden());
    EXPECT_EQ(table->emptyLabel()->text(), "Nothing here yet");
    // The label's rect, converted with a null target, must overlap the window's bounds, so the
    // label is actually on screen.
    EXPECT_TRUE(window->bounds().intersects(table->emptyLabel()->convertRectTo(table->emptyLabel()->bounds(), nullptr)));

    rows->names.push_back("back again");
    table->reloadData();
    EXPECT_TRUE(table->emptyLabel()->isHidden());
}

TEST_F(TableViewTest, EmptyTextWaitsWhileTheContentIsAwaited) {
    table->setEmptyText("Nothing here yet");
    table->setAwaitingContent(true);
    rows->names.clear();
    table->reloadData();
    EXPECT_TRUE(table->emptyLabel()->isHidden()) << "a first load is under way";
    // Clearing the awaiting flag shows the label without another reload.
    table->setAwaitingContent(false);
    EXPECT_FALSE(table->emptyLabel()->isHidden());
}

TEST_F(TableViewTest, OnlyVisibleRowsHaveCellsAndScrolledOutCellsAreReused) {
    // 0..400 shows rows 0-8 (the ninth starts at 380).
    auto visible = table->indexPathsForVisibleRows();
    ASSERT_EQ(visible.size(), 9u);
    EXPECT_EQ(visible.back(), (IndexPath{0, 8}));
    // Row 9 starts at 420, below the 400-point view, so it has no cell.
    EXPECT_FALSE(table->cellForRow({0, 9}));

    // 61 offsets from 0 to 3000 ask for many cells, yet at most 14 distinct cells are made,
    // because scrolled-out cells are dequeued again.
    for (double y = 0; y <= 3000; y += 50) table->setContentOffset({0, y});
    EXPECT_GT(table->cellRequests(), 50u);
    EXPECT_LE(rows->madeCells.size(), 14u) << "cells come back from the pool";
    auto cell = table->cellForRow(table->indexPathsForVisibleRows().front());
    ASSERT_TRUE(cell);
    // A reused cell shows the name of the row it holds now, not an earlier one.
    EXPECT_EQ(cell->textLabel()->text(), rows->names[table->indexPathForCell(*cell)->row]);
}

TEST_F(TableViewTest, TapSelectsTheRowUnderTheFinger) {
    // y 270 falls in row 5, which spans 260..300.
    tap({100, 270});
    ASSERT_EQ(rows->selected.size(), 1u);
    EXPECT_EQ(rows->selected[0], (IndexPath{0, 5}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 5}));
    EXPECT_TRUE(table->cellForRow({0, 5})->isSelected());
    table->deselectRow({0, 5}, false);
    EXPECT_FALSE(table->cellForRow({0, 5})->isSelected());
    // A drag is no tap.
    drag({100, 300}, {100, 200});
    EXPECT_EQ(rows->selected.size(), 1u);
}

TEST_F(TableViewTest, SwipeLeftShowsDeleteAndItsTapReachesTheDataSource) {
    // The drag moves 130 points left and only 2 down, which opens the delete confirmation instead
    // of scrolling.
    drag({250, 60}, {120, 62});  // row 1 (40..80)
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 0) << "a sideways swipe does not scroll";
    ASSERT_EQ(table->deleteConfirmationRow(), (IndexPath{0, 1}));
    auto cell = table->cellForRow({0, 1});
    ASSERT_TRUE(cell && cell->deleteConfirmationButton());
    window->layoutTree();
    // The button's bounds are converted with a null target so that the tap lands on its centre.
    Rect button = cell->deleteConfirmationButton()->convertRectTo(cell->deleteConfirmationButton()->bounds(), nullptr);
    tap(button.center());
    ASSERT_EQ(rows->committed.size(), 1u);
    EXPECT_EQ(rows->committed[0], (IndexPath{0, 1}));
    EXPECT_EQ(table->numberOfRows(0), 99);
    // After the delete, row 1 holds what was row 2, and no confirmation remains.
    EXPECT_EQ(table->cellForRow({0, 1})->textLabel()->text(), "row 2");
    EXPECT_FALSE(table->deleteConfirmationRow());
}

TEST_F(TableViewTest, RowsThatCannotBeEditedOfferNoDelete) {
    // With canEditRow false, neither a swipe nor editing mode offers deletion.
    rows->editable = false;
    drag({250, 60}, {120, 62});
    EXPECT_FALSE(table->deleteConfirmationRow());
    table->setEditing(true);
    EXPECT_FALSE(table->cellForRow({0, 0})->editingControl());
}

TEST_F(TableViewTest, EditingModeMinusSignThenDelete) {
    table->setEditing(true);
    window->layoutTree();
    auto cell = table->cellForRow({0, 2});
    ASSERT_TRUE(cell->editingControl());
    auto minus = cell->editingControl();
    // In editing mode the minus control opens the confirmation, and its delete button then commits
    // the edit just as after a swipe.
    tap(minus->convertRectTo(minus->bounds(), nullptr).center());
    ASSERT_EQ(table->deleteConfirmationRow(), (IndexPath{0, 2}));
    window->layoutTree();
    auto del = cell->deleteConfirmationButton();
    tap(del->convertRectTo(del->bounds(), nullptr).center());
    ASSERT_EQ(rows->committed.size(), 1u);
    EXPECT_EQ(rows->committed[0], (IndexPath{0, 2}));
    // A tap elsewhere while a delete button shows only hides it.
    cell = table->cellForRow({0, 0});
    minus = cell->editingControl();
    tap(minus->convertRectTo(minus->bounds(), nullptr).center());
    ASSERT_TRUE(table->deleteConfirmationRow());
    tap({200, 300});
    EXPECT_FALSE(table->deleteConfirmationRow());
    EXPECT_EQ(rows->committed.size(), 1u);
}

TEST_F(TableViewTest, InsertAndReloadKeepCellsInStep) {
    table->selectRow(IndexPath{0, 3}, false);
    rows->names.insert(rows->names.begin(), "new first");
    // The name goes in first, so after insertRows row 0 is the new name and every old row moves
    // down by one.
    table->insertRows({{0, 0}}, false);
    EXPECT_EQ(table->numberOfRows(0), 101);
    EXPECT_EQ(table->cellForRow({0, 0})->textLabel()->text(), "new first");
    EXPECT_EQ(table->cellForRow({0, 1})->textLabel()->text(), "row 0");
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 4})) << "the selection moves with its row";

    rows->names[2] = "renamed";
    table->reloadRows({{0, 2}});
    EXPECT_EQ(table->cellForRow({0, 2})->textLabel()->text(), "renamed");

    rows->names.resize(3);
    table->reloadData();
    EXPECT_EQ(table->indexPathsForVisibleRows().size(), 3u);
    // Three 40-point rows, none of them a fifth row, give 120.
    EXPECT_DOUBLE_EQ(table->contentSize().height, 120);
}

TEST_F(TableViewTest, SectionsWithTitledHeaders) {
    struct Sections : TableViewDataSource {
        int numberOfSections(TableView&) override { return 2; }
        int numberOfRows(TableView&, int s) override { return s == 0 ? 2 : 3; }
        std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override {
            return std::make_shared<TableViewCell>();
        }
        std::optional<std::string> titleForHeader(TableView&, int s) override {
            return s == 1 ? std::optional<std::string>("B") : std::nullopt;
        }
    };
    auto sections = std::make_shared<Sections>();
    // With an empty delegate there is no heightForRow, so rows fall back to 44 points and a titled
    // header to 22.
    table->setDelegate(std::weak_ptr<TableViewDelegate>());
    table->setDataSource(sections);
    table->reloadData();
    EXPECT_EQ(table->rectForHeader(0).height(), 0);
    // Section 0 has no title, so its header is 0 high. Section 1's header follows section 0's two
    // 44-point rows at 88, and row {1,0} follows it at 88 + 22 = 110.
    EXPECT_EQ(table->rectForHeader(1), Rect(0, 88, 320, 22));
    EXPECT_EQ(table->rectForRow({1, 0}), Rect(0, 110, 320, 44));
    EXPECT_DOUBLE_EQ(table->contentSize().height, 88 + 22 + 3 * 44);
    window->layoutTree();
    bool headerShown = false;
    // The header's label is searched for two levels down in the table's subviews.
    for (const auto& v : table->subviews())
        for (const auto& inner : v->subviews())
            if (auto label = std::dynamic_pointer_cast<Label>(inner); label && label->text() == "B") headerShown = true;
    EXPECT_TRUE(headerShown);
}

}  // namespace
