/*
 * Turns the data source's sections and rows into SectionInfo records: each has a top, a header and
 * footer height, and a RowHeights list. placeSections stacks these into a content size. Rows given
 * an estimate keep it until they are measured, either near the screen or on request. Measuring
 * shifts the content by the amount an anchor row moved, so what is on screen stays put. Reloads,
 * inserts and deletes first remap the visible cells and the selection. They then call
 * rebuildGeometry with a Carry that maps each new path to its old one, so measured heights
 * survive, and finally updateVisible.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Label.h"

namespace platform {

TableView::TableView(Rect frame, Style style) : ScrollView(frame), style_(style) {
    // Always bounces vertically, so a short table can still be pulled.
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == Style::Plain ? Color::white() : Color::gray(0.94));
}

TableView::~TableView() = default;

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> ds) {
    dataSource_ = std::move(ds);
    // Marks the table unloaded, so later row or section edits fall back to a full reloadData.
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
    // The same object serves as both the scroll delegate and the table delegate. Heights come from
    // it, so a loaded table is rebuilt.
    ScrollView::setDelegate(d);
    tableDelegate_ = std::move(d);
    if (loaded_) reloadData();
}

void TableView::setRowHeight(double h) {
    rowHeight_ = h;
    if (loaded_) reloadData();
}

void TableView::setSeparatorStyle(SeparatorStyle s) {
    separatorStyle_ = s;
    for (auto& [path, cell] : visible_) configureCell(*cell, path, false);
}

void TableView::setSeparatorColor(Color c) {
    separatorColor_ = c;
    for (auto& [path, cell] : visible_) configureCell(*cell, path, false);
}

void TableView::setSeparatorInset(double left) {
    separatorInset_ = left;
    for (auto& [path, cell] : visible_) configureCell(*cell, path, false);
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    if (tableHeaderView_) addSubview(tableHeaderView_);
    if (loaded_) {
        // Uses the identity mapping, so measured row heights are kept while positions move by the
        // header's height.
        rebuildGeometry([](IndexPath p) { return std::optional<IndexPath>(p); });
        updateVisible();
    }
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    if (tableFooterView_) addSubview(tableFooterView_);
    if (loaded_) {
        rebuildGeometry([](IndexPath p) { return std::optional<IndexPath>(p); });
        updateVisible();
    }
}

// --- geometry -------------------------------------------------------------

void TableView::rebuildGeometry(const Carry& carried) {
    auto ds = dataSource();
    auto d = tableDelegate();
    std::vector<SectionInfo> old = std::move(sections_);
    sections_.clear();
    hasEstimates_ = false;
    // Gives a row's earlier height only when carried maps it to an old row that exists and had
    // been measured. Estimated or dropped rows get nothing and are estimated again.
    auto measuredBefore = [&](IndexPath to) -> std::optional<double> {
        if (!carried) return std::nullopt;
        auto from = carried(to);
        if (!from || from->section < 0 || from->section >= int(old.size())) return std::nullopt;
        const auto& info = old[std::size_t(from->section)];
        if (from->row < 0 || from->row >= info.rows.count()) return std::nullopt;
        if (!info.estimated.empty() && info.estimated[std::size_t(from->row)]) return std::nullopt;
        return info.rows.height(from->row);
    };
    // With no data source there are no sections. Negative counts and heights are treated as 0.
    int count = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
    for (int s = 0; s < count; ++s) {
        SectionInfo info;
        auto headerHeight = d ? d->heightForHeader(*this, s) : std::nullopt;
        if (!headerHeight) {
            // ds is non-null here, because count is nonzero only with a data source.
            bool has = ds->titleForHeader(*this, s) || (d && d->viewForHeader(*this, s));
            // Without a delegate height, a header gets the default height only when it has a title
            // or a view, and otherwise takes no space.
            headerHeight = has ? sectionHeaderHeight_ : 0;
        }
        auto footerHeight = d ? d->heightForFooter(*this, s) : std::nullopt;
        if (!footerHeight) {
            bool has = ds->titleForFooter(*this, s) || (d && d->viewForFooter(*this, s));
            footerHeight = has ? sectionFooterHeight_ : 0;
        }
        info.headerHeight = std::max(0.0, *headerHeight);
        info.footerHeight = std::max(0.0, *footerHeight);
        int rows = std::max(0, ds->numberOfRows(*this, s));
        std::vector<double> heights;
        heights.reserve(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            auto estimate = d ? d->estimatedHeightForRow(*this, {s, r}) : std::nullopt;
            if (estimate) {
                if (auto kept = measuredBefore({s, r})) {
                    heights.push_back(*kept);
                    continue;
                }
                // The flag vector is created only when a section has an estimated row; an empty
                // vector means every row is measured.
                if (info.estimated.empty()) info.estimated.assign(static_cast<std::size_t>(rows), false);
                info.estimated[std::size_t(r)] = true;
                hasEstimates_ = true;
                heights.push_back(std::max(0.0, *estimate));
                continue;
            }
            // Rows without an estimate are measured now, from the delegate or else rowHeight_.
            auto h = d ? d->heightForRow(*this, {s, r}) : std::nullopt;
            heights.push_back(std::max(0.0, h.value_or(rowHeight_)));
        }
        info.rows = RowHeights(std::move(heights));
        sections_.push_back(std::move(info));
    }
    placeSections();
    placeEmptyLabel(tableHeaderView_ ? tableHeaderView_->frame().height() : 0);
}

void TableView::placeSections() {
    // Sections stack below the table header view and above the footer view. With a 44-point header
    // view, section 0 (header 28, three rows of 44, no footer) sits at 44, and section 1 at 44 +
    // 28 + 132 = 204.
    double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
    for (auto& info : sections_) {
        info.top = y;
        y += info.headerHeight + info.rows.total() + info.footerHeight;
    }
    double width = bounds().width();
    if (tableHeaderView_) {
        Rect f = tableHeaderView_->frame();
        tableHeaderView_->setFrame(Rect(0, 0, width, f.height()));
    }
    if (tableFooterView_) {
        Rect f = tableFooterView_->frame();
        tableFooterView_->setFrame(Rect(0, y, width, f.height()));
        y += f.height();
    }
    // The content is as wide as the bounds, so the table never scrolls sideways unless
    // always-bounce-horizontal is set.
    setContentSize({width, y});
}

bool TableView::isEstimated(IndexPath p) const {
    if (!validPath(p)) return false;
    const auto& flags = sections_[std::size_t(p.section)].estimated;
    return !flags.empty() && flags[std::size_t(p.row)];
}

bool TableView::measureRow(IndexPath p) {
    if (!isEstimated(p)) return false;
    auto& info = sections_[std::size_t(p.section)];
    // The flag is cleared even when the height turns out unchanged, so the row is asked only once.
    info.estimated[std::size_t(p.row)] = false;
    auto d = tableDelegate();
    auto h = d ? d->heightForRow(*this, p) : std::nullopt;
    const double height = std::max(0.0, h.value_or(rowHeight_));
    // Returns true only when the height really changed, so callers re-place sections only when
    // needed.
    if (height == info.rows.height(p.row)) return false;
    info.rows.setHeight(p.row, height);
    return true;
}

void TableView::visitRowsIn(double minY, double maxY, const std::function<void(IndexPath, Rect)>& visit) const {
    const double width = bounds().width();
    for (int s = 0; s < numberOfSections(); ++s) {
        const auto& info = sections_[std::size_t(s)];
        const double rowsTop = info.rowsTop();
        // Sections wholly above minY or below maxY are skipped; within a section the walk starts
        // at the row under minY and stops at the first row starting at or below maxY.
        if (rowsTop + info.rows.total() <= minY || rowsTop >= maxY) continue;
        for (int r = std::max(0, info.rows.rowAt(minY - rowsTop)); r < info.rows.count(); ++r) {
            const double top = rowsTop + info.rows.top(r);
            if (top >= maxY) break;
            visit({s, r}, Rect(0, top, width, info.rows.height(r)));
        }
    }
}

void TableView::measureNearVisible() {
    // measuring_ blocks a nested call: shiftContent below moves the offset and so notifies again.
    if (!hasEstimates_ || measuring_) return;
    measuring_ = true;
    // Rows a little beyond the edges are measured too, so a row that comes
    // in while scrolling has its height before it shows.
    constexpr int kPasses = 8;
    // Measuring can move rows, which brings other estimated rows into the margin. The loop repeats
    // until a pass changes nothing, at most 8 times.
    for (int pass = 0; pass < kPasses; ++pass) {
        const Rect b = bounds();
        const double margin = b.height() / 2;
        // The anchor is the first row on screen that already has its
        // height (rows coming in at the top may not): it stays where it is.
        const auto anchor = firstRowOnScreen();
        const double anchorTop = anchor ? currentRectForRow(*anchor).minY() : 0;
        bool changed = false;
        std::vector<IndexPath> near;
        visitRowsIn(b.minY() - margin, b.maxY() + margin, [&](IndexPath p, Rect) {
            if (isEstimated(p)) near.push_back(p);
        });
        for (const auto& p : near) changed = measureRow(p) || changed;
        if (!changed) break;
        placeSections();
        // What the finger holds stays under it: rows above the first
        // visible one that changed height move the content by as much.
        if (anchor) shiftContent(currentRectForRow(*anchor).minY() - anchorTop);
    }
    measuring_ = false;
}

std::optional<IndexPath> TableView::firstRowOnScreen() const {
    const Rect b = bounds();
    std::optional<IndexPath> anchor, first;
    visitRowsIn(b.minY(), b.maxY(), [&](IndexPath p, Rect r) {
        // Rows with no height are not skipped for failing the intersection test.
        if (!r.intersects(b) && r.height() > 0) return;
        if (!first) first = p;
        if (!anchor && !isEstimated(p)) anchor = p;
    });
    // Falls back to the first row on screen when none there is measured yet.
    return anchor ? anchor : first;
}

void TableView::rowsChangedHeight(std::optional<IndexPath> anchor, double anchorTop) {
    placeSections();
    // What the user sees stays where it is: rows above it that grew or
    // shrank move the content by as much.
    if (anchor) shiftContent(currentRectForRow(*anchor).minY() - anchorTop);
}

// Measures p, then rows in p's own section: above it until at least `above` points of measured
// height are covered, and below it until `below` points are. The offset is adjusted once at the
// end, and only if any height changed.
void TableView::measureAround(IndexPath p, double above, double below) {
    if (!hasEstimates_ || !validPath(p)) return;
    const auto anchor = firstRowOnScreen();
    const double anchorTop = anchor ? currentRectForRow(*anchor).minY() : 0;
    bool changed = measureRow(p);
    const auto& info = sections_[std::size_t(p.section)];
    double covered = 0;
    for (int r = p.row - 1; r >= 0 && covered < above; --r) {
        changed = measureRow({p.section, r}) || changed;
        covered += info.rows.height(r);
    }
    covered = 0;
    for (int r = p.row + 1; r < info.rows.count() && covered < below; ++r) {
        changed = measureRow({p.section, r}) || changed;
        covered += info.rows.height(r);
    }
    if (changed) rowsChangedHeight(anchor, anchorTop);
}

void TableView::setEmptyText(std::string text) {
    emptyText_ = std::move(text);
    // The label is created once and reused for later texts.
    if (!emptyLabel_) {
        emptyLabel_ = std::make_shared<Label>();
        emptyLabel_->setTextAlignment(TextAlignment::Center);
        emptyLabel_->setTextColor(Color::gray(0.6));
        emptyLabel_->setFontSize(15);
        emptyLabel_->setNumberOfLines(0);
        addSubview(emptyLabel_);
    }
    emptyLabel_->setText(emptyText_);
    placeEmptyLabel(tableHeaderView_ ? tableHeaderView_->frame().height() : 0);
}

void TableView::setAwaitingContent(bool awaiting) {
    awaitingContent_ = awaiting;
    placeEmptyLabel(tableHeaderView_ ? tableHeaderView_->frame().height() : 0);
}

void TableView::placeEmptyLabel(double headerBottom) {
    if (!emptyLabel_) return;
    constexpr double kMargin = 20, kHeight = 60;
    emptyLabel_->setFrame(Rect(kMargin, headerBottom + kMargin, std::max(0.0, bounds().width() - 2 * kMargin), kHeight));
    // Shown only when there is text, nothing is awaited and no section has a row; it sits 20
    // points below the header view.
    emptyLabel_->setHidden(emptyText_.empty() || awaitingContent_ || totalRowCount() > 0);
}

int TableView::numberOfRows(int section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return sections_[std::size_t(section)].rows.count();
}

int TableView::totalRowCount() const {
    int n = 0;
    for (int s = 0; s < numberOfSections(); ++s) n += numberOfRows(s);
    return n;
}

bool TableView::validPath(IndexPath p) const { return p.row >= 0 && p.row < numberOfRows(p.section); }

Rect TableView::rectForHeader(int section) const {
    if (section < 0 || section >= numberOfSections()) return {};
    const auto& s = sections_[section];
    return Rect(0, s.top, bounds().width(), s.headerHeight);
}

Rect TableView::currentRectForRow(IndexPath p) const {
    if (!validPath(p)) return {};
    const auto& s = sections_[std::size_t(p.section)];
    return Rect(0, s.rowsTop() + s.rows.top(p.row), bounds().width(), s.rows.height(p.row));
}

// Measures an estimated row before answering, keeping the screen steady, so the rect returned is
// the row's real one.
Rect TableView::rectForRow(IndexPath p) {
    if (isEstimated(p)) {
        const auto anchor = firstRowOnScreen();
        const double anchorTop = anchor ? currentRectForRow(*anchor).minY() : 0;
        if (measureRow(p)) rowsChangedHeight(anchor, anchorTop);
    }
    return currentRectForRow(p);
}

std::optional<IndexPath> TableView::indexPathForRowAt(Point p) const {
    if (p.x < 0 || p.x >= bounds().width()) return std::nullopt;
    std::optional<IndexPath> found;
    // A range one representable step wide selects only rows whose span covers y.
    visitRowsIn(p.y, std::nextafter(p.y, p.y + 1), [&](IndexPath at, Rect r) {
        if (!found && p.y >= r.minY() && p.y < r.maxY()) found = at;
    });
    return found;
}

// --- data -------------------------------------------------------------

void TableView::reloadData() {
    loaded_ = true;
    std::vector<IndexPath> all = indexPathsForVisibleRows();
    // Visible cells are recycled, header and footer views dropped, and the selection and delete
    // confirmation cleared. No Carry is passed, so every estimated row is estimated again.
    for (const auto& path : all) recycle(path);
    for (auto* views : {&headers_, &footers_}) {
        for (auto& [s, v] : *views) v->removeFromSuperview();
        views->clear();
    }
    selected_.clear();
    confirmRow_.reset();
    rebuildGeometry();
    updateVisible();
}

void TableView::reloadRows(const std::vector<IndexPath>& paths, bool animated) {
    // Before the first load, any edit becomes a full reload.
    if (!loaded_) return reloadData();
    for (const auto& p : paths) recycle(p);
    // Rows not reloaded keep what was measured of them.
    rebuildGeometry([&paths](IndexPath p) -> std::optional<IndexPath> {
        if (std::find(paths.begin(), paths.end(), p) != paths.end()) return std::nullopt;
        return p;
    });
    updateVisible(animated);
}

void TableView::reloadSections(const std::vector<int>& sections, bool animated) {
    if (!loaded_) return reloadData();
    std::vector<IndexPath> drop;
    for (const auto& [path, cell] : visible_)
        if (std::find(sections.begin(), sections.end(), path.section) != sections.end()) drop.push_back(path);
    for (const auto& p : drop) recycle(p);
    rebuildGeometry([&sections](IndexPath p) -> std::optional<IndexPath> {
        if (std::find(sections.begin(), sections.end(), p.section) != sections.end()) return std::nullopt;
        return p;
    });
    updateVisible(animated);
}

// Rekeys visible cells and selected paths through map (old path to new path). Cells whose path
// maps to nothing leave the screen and go to the reuse pool when they have a reuse identifier.
void TableView::shiftSelection(const std::function<std::optional<IndexPath>(IndexPath)>& map) {
    std::map<IndexPath, std::shared_ptr<TableViewCell>> cells;
    std::vector<std::shared_ptr<TableViewCell>> dropped;
    for (auto& [path, cell] : visible_) {
        if (auto to = map(path)) cells[*to] = cell;
        else dropped.push_back(cell);
    }
    visible_ = std::move(cells);
    for (auto& cell : dropped) {
        cell->removeFromSuperview();
        if (!cell->reuseIdentifier().empty()) reusePool_[cell->reuseIdentifier()].push_back(cell);
    }
    std::set<IndexPath> selected;
    for (const auto& path : selected_)
        if (auto to = map(path)) selected.insert(*to);
    selected_ = std::move(selected);
}

void TableView::insertRows(const std::vector<IndexPath>& paths, bool animated) {
    if (!loaded_) return reloadData();
    hideDeleteConfirmation();
    auto sorted = paths;
    // Sorting lets the old-to-new mapping shift step by step. Inserting rows 1 and 2 moves old row
    // 1 to 2 at the first insert, then to 3 at the second.
    std::sort(sorted.begin(), sorted.end());
    shiftSelection([&sorted](IndexPath p) -> std::optional<IndexPath> {
        for (const auto& in : sorted)
            if (in.section == p.section && in.row <= p.row) ++p.row;
        return p;
    });
    // A new row is measured afresh; the others keep their measured heights.
    rebuildGeometry([&sorted](IndexPath p) -> std::optional<IndexPath> {
        // New to old: an inserted path maps to nothing. Any other path drops by the number of
        // inserts before it in its section, so new row 3 with inserts at 1 and 2 comes from old
        // row 1.
        int before = 0;
        for (const auto& in : sorted) {
            if (in == p) return std::nullopt;
            if (in.section == p.section && in.row < p.row) ++before;
        }
        p.row -= before;
        return p;
    });
    updateVisible(animated);
}

void TableView::deleteRows(const std::vector<IndexPath>& paths, bool animated) {
    if (!loaded_) return reloadData();
    hideDeleteConfirmation();
    shiftSelection([&paths](IndexPath p) -> std::optional<IndexPath> {
        // Old to new: a deleted row maps to nothing, and each later row drops by the number of
        // deletions before it.
        int before = 0;
        for (const auto& out : paths) {
            if (out == p) return std::nullopt;
            if (out.section == p.section && out.row < p.row) ++before;
        }
        p.row -= before;
        return p;
    });
    auto gone = paths;
    // New to old needs ascending order. Deleting rows 1 and 2 maps new row 1 to 2 at the first
    // deletion, then to 3 at the second, its old place.
    std::sort(gone.begin(), gone.end());
    rebuildGeometry([&gone](IndexPath p) -> std::optional<IndexPath> {
        for (const auto& out : gone)
            if (out.section == p.section && out.row <= p.row) ++p.row;
        return p;
    });
    updateVisible(animated);
}

}  // namespace platform
