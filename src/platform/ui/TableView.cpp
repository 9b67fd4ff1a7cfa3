#include "platform/ui/TableView.h"

#include <algorithm>

#include "platform/ui/Label.h"

namespace platform {

namespace {
constexpr double kRowAnimation = 0.3;
}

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

// --- cells -------------------------------------------------------------

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    auto it = reusePool_.find(identifier);
    if (it == reusePool_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

std::size_t TableView::reusePoolSize() const {
    std::size_t n = 0;
    for (const auto& [id, cells] : reusePool_) n += cells.size();
    return n;
}

std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath path) const {
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (const auto& [path, c] : visible_)
        if (c.get() == &cell) return path;
    return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (const auto& [path, cell] : visible_) out.push_back(path);
    return out;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (const auto& [path, cell] : visible_) out.push_back(cell);
    return out;
}

void TableView::recycle(const IndexPath& path) {
    auto it = visible_.find(path);
    if (it == visible_.end()) return;
    auto cell = it->second;
    visible_.erase(it);
    cell->removeFromSuperview();
    if (confirmRow_ == path) confirmRow_.reset();
    if (!cell->reuseIdentifier().empty()) reusePool_[cell->reuseIdentifier()].push_back(cell);
}

bool TableView::canEdit(IndexPath p) {
    auto ds = dataSource();
    return ds && validPath(p) && ds->canEditRow(*this, p);
}

void TableView::configureCell(TableViewCell& cell, IndexPath path, bool animated) {
    Rect target = rectForRow(path);
    if (animated) View::animate(kRowAnimation, [&] { cell.setFrame(target); });
    else cell.setFrame(target);
    cell.setSeparator(separatorStyle_ == SeparatorStyle::SingleLine, separatorColor_, separatorInset_);
    auto style = TableViewCell::EditingStyle::None;
    if (editing_ && canEdit(path)) {
        auto d = tableDelegate();
        style = d ? d->editingStyleForRow(*this, path) : TableViewCell::EditingStyle::Delete;
    }
    if (cell.isEditing() != editing_ || cell.editingStyle() != style) cell.setEditing(editing_, style, animated);
    if (auto control = cell.editingControl()) {
        control->removeAllActions();
        std::weak_ptr<View> weakTable = weak_from_this();
        std::weak_ptr<View> weakCell = cell.weak_from_this();
        control->addAction(ControlEvent::TouchUpInside, [weakTable, weakCell](const std::shared_ptr<Control>&) {
            auto table = std::static_pointer_cast<TableView>(weakTable.lock());
            auto c = std::static_pointer_cast<TableViewCell>(weakCell.lock());
            if (!table || !c) return;
            auto at = table->indexPathForCell(*c);
            if (!at) return;
            if (c->editingStyle() == TableViewCell::EditingStyle::Insert)
                table->commit(TableViewCell::EditingStyle::Insert, *at);
            else if (table->confirmRow_ == at)
                table->hideDeleteConfirmation();
            else
                table->showDeleteConfirmation(*at);
        });
    }
    cell.setSelected(selected_.contains(path));
    cell.layoutIfNeeded();
}

std::shared_ptr<View> TableView::makeSectionView(int section, bool header) {
    auto d = tableDelegate();
    if (auto view = d ? (header ? d->viewForHeader(*this, section) : d->viewForFooter(*this, section)) : nullptr)
        return view;
    auto ds = dataSource();
    auto title = ds ? (header ? ds->titleForHeader(*this, section) : ds->titleForFooter(*this, section)) : std::nullopt;
    if (!title) return nullptr;
    auto view = std::make_shared<View>();
    view->setBackgroundColor(style_ == Style::Plain ? Color::gray(0.97) : Color::clear());
    auto label = std::make_shared<Label>(Rect(15, 0, bounds().width() - 30, 22), *title);
    label->setFont(header ? Font::boldSystem(14) : Font::system(13));
    label->setTextColor(style_ == Style::Plain ? Color::black() : Color::gray(0.43));
    label->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    view->addSubview(label);
    return view;
}

void TableView::updateVisible(bool animated) {
    if (!loaded_) {
        reloadData();
        return;
    }
    Rect visible = bounds();
    auto ds = dataSource();
    // Cells that left the screen (or whose row no longer exists) go back to the pool first,
    // so the rows coming in can reuse them.
    std::vector<IndexPath> gone;
    for (const auto& [path, cell] : visible_)
        if (!validPath(path) || !rectForRow(path).intersects(visible)) gone.push_back(path);
    for (const auto& path : gone) recycle(path);

    for (int s = 0; s < numberOfSections(); ++s) {
        const auto& info = sections_[s];
        double y = info.top + info.headerHeight;
        for (int r = 0; r < static_cast<int>(info.rowHeights.size()); ++r) {
            Rect rowRect(0, y, visible.width(), info.rowHeights[r]);
            y += info.rowHeights[r];
            if (!rowRect.intersects(visible)) continue;
            IndexPath path{s, r};
            if (auto it = visible_.find(path); it != visible_.end()) {
                configureCell(*it->second, path, animated);
                continue;
            }
            std::shared_ptr<TableViewCell> cell = ds ? ds->cellForRow(*this, path) : nullptr;
            ++cellRequests_;
            if (!cell) cell = std::make_shared<TableViewCell>();
            visible_[path] = cell;
            insertSubview(cell, 0);  // under section headers, refresh views and table header/footer
            configureCell(*cell, path, false);
            if (auto d = tableDelegate()) d->willDisplayCell(*this, *cell, path);
        }
        for (bool header : {true, false}) {
            auto& views = header ? headers_ : footers_;
            double height = header ? info.headerHeight : info.footerHeight;
            Rect r = header ? Rect(0, info.top, visible.width(), height)
                            : Rect(0, y, visible.width(), height);
            bool show = height > 0 && r.intersects(visible);
            auto it = views.find(s);
            if (!show) {
                if (it != views.end()) {
                    it->second->removeFromSuperview();
                    views.erase(it);
                }
                continue;
            }
            if (it == views.end()) {
                auto view = makeSectionView(s, header);
                if (!view) continue;
                it = views.emplace(s, view).first;
                addSubview(view);
            }
            it->second->setFrame(r);
        }
    }
}

void TableView::contentOffsetDidChange() {
    if (loaded_) updateVisible();
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (!loaded_) reloadData();
    else updateVisible();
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
