#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/RowHeights.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

namespace platform {

class Label;

class TableView;

// Where the rows come from. Rows can be deleted or inserted only where
// canEditRow says yes (the default is no, so a table without deletion code
// never offers it).
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView&, int section) = 0;
    // Typically dequeueReusableCell(identifier), else a new cell.
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) = 0;
    virtual std::optional<std::string> titleForHeader(TableView&, int /*section*/) { return std::nullopt; }
    virtual std::optional<std::string> titleForFooter(TableView&, int /*section*/) { return std::nullopt; }
    virtual bool canEditRow(TableView&, IndexPath) { return false; }
    // The user confirmed a delete (or tapped an insert sign). The data source
    // changes its data and calls deleteRows / insertRows (or reloadData).
    virtual void commitEditingStyle(TableView&, TableViewCell::EditingStyle, IndexPath) {}
};

// Row sizes, headers and what taps do; every operation is optional.
class TableViewDelegate : public ScrollViewDelegate {
public:
    // nullopt: the table's rowHeight / sectionHeaderHeight / sectionFooterHeight.
    virtual std::optional<double> heightForRow(TableView&, IndexPath) { return std::nullopt; }
    // A cheap guess at a row's height, for lists too long to measure every
    // row on each reload. A row with an estimate is asked for its height
    // (heightForRow) only when it comes near the visible part or its rect is
    // asked for; until then it takes the estimate's room. nullopt (the
    // default): the row is measured at once, as every row of a table
    // without estimates is.
    virtual std::optional<double> estimatedHeightForRow(TableView&, IndexPath) { return std::nullopt; }
    virtual std::optional<double> heightForHeader(TableView&, int /*section*/) { return std::nullopt; }
    virtual std::optional<double> heightForFooter(TableView&, int /*section*/) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeader(TableView&, int /*section*/) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooter(TableView&, int /*section*/) { return nullptr; }
    // Returning nullopt refuses the selection.
    virtual std::optional<IndexPath> willSelectRow(TableView&, IndexPath path) { return path; }
    virtual void didSelectRow(TableView&, IndexPath) {}
    virtual void didDeselectRow(TableView&, IndexPath) {}
    virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) {}
    virtual TableViewCell::EditingStyle editingStyleForRow(TableView&, IndexPath) {
        return TableViewCell::EditingStyle::Delete;
    }
    virtual std::string titleForDeleteConfirmationButton(TableView&, IndexPath) { return "Delete"; }
};

// A vertical list of sections of rows of varying heights. Only the cells of
// visible rows exist; rows that scroll out give their cells back for reuse
// by identifier. A horizontal swipe to the left on an editable row (or a tap
// on its minus sign in editing mode) shows a delete button whose tap is
// handed to the data source's commitEditingStyle.
class TableView : public ScrollView {
public:
    enum class Style { Plain, Grouped };
    enum class SeparatorStyle { None, SingleLine };
    enum class ScrollPosition { None, Top, Middle, Bottom };
    static constexpr double kSwipeDistance = 30;

    explicit TableView(Rect frame = {}, Style style = Style::Plain);
    ~TableView() override;

    Style style() const { return style_; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> ds);
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<TableViewDelegate> d);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double h) { sectionHeaderHeight_ = h; }
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double h) { sectionFooterHeight_ = h; }
    SeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(SeparatorStyle s);
    Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(Color c);
    double separatorInset() const { return separatorInset_; }
    void setSeparatorInset(double left);
    const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> view);
    // Words shown under the table header while the table has no rows (the
    // list's empty state); none by default.
    const std::string& emptyText() const { return emptyText_; }
    void setEmptyText(std::string text);
    const std::shared_ptr<Label>& emptyLabel() const { return emptyLabel_; }
    // While the first load is under way an empty table is no news that the
    // list is empty, so the empty text waits until the screen says the
    // content has come (an answer or the local read).
    bool isAwaitingContent() const { return awaitingContent_; }
    void setAwaitingContent(bool awaiting);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool a) { allowsSelection_ = a; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool a) { allowsMultipleSelection_ = a; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool a) { allowsSelectionDuringEditing_ = a; }

    // --- data ---
    void reloadData();
    void reloadRows(const std::vector<IndexPath>& paths, bool animated = false);
    void insertRows(const std::vector<IndexPath>& paths, bool animated = false);
    void deleteRows(const std::vector<IndexPath>& paths, bool animated = false);
    void reloadSections(const std::vector<int>& sections, bool animated = false);
    // Batching is accepted for compatibility; each change applies at once.
    void beginUpdates() {}
    void endUpdates() { layoutIfNeeded(); }
    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRows(int section) const;
    int totalRowCount() const;

    // --- cells ---
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    // The visible row's cell, nullptr for rows off screen.
    std::shared_ptr<TableViewCell> cellForRow(IndexPath path) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::optional<IndexPath> indexPathForRowAt(Point contentPoint) const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    // Measures the row first if it still has only its estimate.
    Rect rectForRow(IndexPath path);
    Rect rectForHeader(int section) const;
    std::size_t reusePoolSize() const;
    // How many times the data source was asked for a cell (reuse shows here).
    std::size_t cellRequests() const { return cellRequests_; }

    // --- selection and scrolling ---
    void selectRow(std::optional<IndexPath> path, bool animated, ScrollPosition position = ScrollPosition::None);
    void deselectRow(IndexPath path, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    void scrollToRow(IndexPath path, ScrollPosition position, bool animated);

    // --- editing ---
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false);
    // Shows the delete button of an editable row (what a swipe does).
    bool showDeleteConfirmation(IndexPath path);
    std::optional<IndexPath> deleteConfirmationRow() const { return confirmRow_; }
    void hideDeleteConfirmation();

    void layoutSubviews() override;
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

protected:
    void contentOffsetDidChange() override;
    bool shouldScrollForDrag(Point translation) override;
    void dragDidEnd(Point translation) override;

private:
    struct SectionInfo {
        double headerHeight = 0, footerHeight = 0;
        RowHeights rows;
        std::vector<bool> estimated;  // rows still holding their estimate (empty: none)
        double top = 0;               // where the section's header starts
        double rowsTop() const { return top + headerHeight; }
    };
    // Which old row a new row is, when its measured height still holds.
    using Carry = std::function<std::optional<IndexPath>(IndexPath)>;
    void rebuildGeometry(const Carry& carried = nullptr);
    // Section tops, the footer view and the content size after rows changed height.
    void placeSections();
    Rect currentRectForRow(IndexPath path) const;
    bool isEstimated(IndexPath path) const;
    // Asks the delegate for the height of a row that holds an estimate;
    // true when the height changed.
    bool measureRow(IndexPath path);
    // Measures the estimated rows in and near the visible part, keeping the
    // first visible row where it is on screen.
    void measureNearVisible();
    // Measures estimated rows from path upwards and downwards until `above`
    // and `below` points of measured rows surround it.
    void measureAround(IndexPath path, double above, double below);
    void visitRowsIn(double minY, double maxY, const std::function<void(IndexPath, Rect)>& visit) const;
    void placeEmptyLabel(double headerBottom);
    void updateVisible(bool animated = false);
    void placeVisibleCells(bool animated);
    void placeRowsAndHeaders(bool animated);
    // The first row on screen that already has its height, else the first
    // row on screen: what stays in place when rows change height.
    std::optional<IndexPath> firstRowOnScreen() const;
    // After measured heights replaced estimates: the rows placed again, the
    // anchor row (at anchorTop before) kept where the user sees it.
    void rowsChangedHeight(std::optional<IndexPath> anchor, double anchorTop);
    void recycle(const IndexPath& path);
    void configureCell(TableViewCell& cell, IndexPath path, bool animated);
    bool validPath(IndexPath p) const;
    bool canEdit(IndexPath p);
    void commit(TableViewCell::EditingStyle style, IndexPath path);
    void selectFromTouch(IndexPath path);
    std::shared_ptr<View> makeSectionView(int section, bool header);
    void shiftSelection(const std::function<std::optional<IndexPath>(IndexPath)>& map);

    Style style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    double rowHeight_ = TableViewCell::kDefaultHeight;
    double sectionHeaderHeight_ = 22;
    double sectionFooterHeight_ = 22;
    SeparatorStyle separatorStyle_ = SeparatorStyle::SingleLine;
    Color separatorColor_ = Color::gray(0.78);
    double separatorInset_ = 15;
    std::shared_ptr<View> tableHeaderView_, tableFooterView_;
    std::string emptyText_;
    std::shared_ptr<Label> emptyLabel_;
    bool awaitingContent_ = false;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool allowsSelectionDuringEditing_ = false;
    bool editing_ = false;
    bool loaded_ = false;
    bool hasEstimates_ = false;
    bool measuring_ = false;
    bool placingCells_ = false;  // within updateVisible

    std::vector<SectionInfo> sections_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<int, std::shared_ptr<View>> headers_, footers_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusePool_;
    std::set<IndexPath> selected_;
    std::optional<IndexPath> touchedRow_;
    std::optional<IndexPath> confirmRow_;
    std::optional<IndexPath> swipeRow_;
    int swipeAxis_ = 0;  // 0 undecided, 1 horizontal (a row swipe), 2 vertical (scrolling)
    std::size_t cellRequests_ = 0;
};

}  // namespace platform
