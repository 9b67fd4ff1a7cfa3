#include "platform/ui/TableView.h"

#include <algorithm>

#include "platform/ui/Label.h"

namespace platform {

TableView::TableView(Rect frame, Style style) : ScrollView(frame), style_(style) {
    setAlwaysBounceVertical(true);
    setBackgroundColor(style == Style::Plain ? Color::white() : Color::gray(0.94));
}

TableView::~TableView() = default;

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> ds) {
    dataSource_ = std::move(ds);
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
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
        rebuildGeometry();
        updateVisible();
    }
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    if (tableFooterView_) addSubview(tableFooterView_);
    if (loaded_) {
        rebuildGeometry();
        updateVisible();
    }
}

// --- geometry -------------------------------------------------------------

void TableView::rebuildGeometry() {
    auto ds = dataSource();
    auto d = tableDelegate();
    sections_.clear();
    double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
    int count = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
    for (int s = 0; s < count; ++s) {
        SectionInfo info;
        info.top = y;
        auto headerHeight = d ? d->heightForHeader(*this, s) : std::nullopt;
        if (!headerHeight) {
            bool has = ds->titleForHeader(*this, s) || (d && d->viewForHeader(*this, s));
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
        info.rowHeights.reserve(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            auto h = d ? d->heightForRow(*this, {s, r}) : std::nullopt;
            info.rowHeights.push_back(std::max(0.0, h.value_or(rowHeight_)));
        }
        y += info.headerHeight;
        for (double h : info.rowHeights) y += h;
        y += info.footerHeight;
        sections_.push_back(std::move(info));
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
    setContentSize({width, y});
    placeEmptyLabel(tableHeaderView_ ? tableHeaderView_->frame().height() : 0);
}

void TableView::setEmptyText(std::string text) {
    emptyText_ = std::move(text);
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
    emptyLabel_->setHidden(emptyText_.empty() || awaitingContent_ || totalRowCount() > 0);
}

int TableView::numberOfRows(int section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<int>(sections_[section].rowHeights.size());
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

Rect TableView::rectForRow(IndexPath p) const {
    if (!validPath(p)) return {};
    const auto& s = sections_[p.section];
    double y = s.top + s.headerHeight;
    for (int r = 0; r < p.row; ++r) y += s.rowHeights[r];
    return Rect(0, y, bounds().width(), s.rowHeights[p.row]);
}

std::optional<IndexPath> TableView::indexPathForRowAt(Point p) const {
    if (p.x < 0 || p.x >= bounds().width()) return std::nullopt;
    for (int s = 0; s < numberOfSections(); ++s) {
        const auto& info = sections_[s];
        double y = info.top + info.headerHeight;
        for (int r = 0; r < static_cast<int>(info.rowHeights.size()); ++r) {
            double h = info.rowHeights[r];
            if (p.y >= y && p.y < y + h) return IndexPath{s, r};
            y += h;
        }
    }
    return std::nullopt;
}

// --- data -------------------------------------------------------------

void TableView::reloadData() {
    loaded_ = true;
    std::vector<IndexPath> all = indexPathsForVisibleRows();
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
    if (!loaded_) return reloadData();
    for (const auto& p : paths) recycle(p);
    rebuildGeometry();
    updateVisible(animated);
}

void TableView::reloadSections(const std::vector<int>& sections, bool animated) {
    if (!loaded_) return reloadData();
    std::vector<IndexPath> drop;
    for (const auto& [path, cell] : visible_)
        if (std::find(sections.begin(), sections.end(), path.section) != sections.end()) drop.push_back(path);
    for (const auto& p : drop) recycle(p);
    rebuildGeometry();
    updateVisible(animated);
}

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
    std::sort(sorted.begin(), sorted.end());
    shiftSelection([&sorted](IndexPath p) -> std::optional<IndexPath> {
        for (const auto& in : sorted)
            if (in.section == p.section && in.row <= p.row) ++p.row;
        return p;
    });
    rebuildGeometry();
    updateVisible(animated);
}

void TableView::deleteRows(const std::vector<IndexPath>& paths, bool animated) {
    if (!loaded_) return reloadData();
    hideDeleteConfirmation();
    shiftSelection([&paths](IndexPath p) -> std::optional<IndexPath> {
        int before = 0;
        for (const auto& out : paths) {
            if (out == p) return std::nullopt;
            if (out.section == p.section && out.row < p.row) ++before;
        }
        p.row -= before;
        return p;
    });
    rebuildGeometry();
    updateVisible(animated);
}

}  // namespace platform
