// The table's cells: the rows on screen get their cells from the data source,
// rows that leave go back to the reuse pool, and section headers and footers
// follow the visible part.
#include <algorithm>
#include <cmath>

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace platform {

namespace {
constexpr double kRowAnimation = 0.3;
}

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
    // Rows take their places as they are, not inside an animation someone
    // else began (an animated scroll): a cell taken from the pool for a new
    // row would slide there from the row it showed before, and rows moved by
    // a measured height would cross their neighbours on the way.
    if (!animated && !placingCells_) {
        View::performWithoutAnimation([&] { placeVisibleCells(false); });
        return;
    }
    placeVisibleCells(animated);
}

void TableView::placeVisibleCells(bool animated) {
    const bool outer = !placingCells_;
    placingCells_ = true;
    placeRowsAndHeaders(animated);
    if (outer) placingCells_ = false;
}

void TableView::placeRowsAndHeaders(bool animated) {
    measureNearVisible();
    Rect visible = bounds();
    // While the content slides to a new place (a near one: a far one is
    // jumped to), the screen shows the rows on the way from where it stands
    // now: they keep or get their cells too.
    const double shownTop = presentation().boundsOrigin.y;
    if (shownTop != visible.minY() && std::fabs(shownTop - visible.minY()) <= visible.height()) {
        const double top = std::min(shownTop, visible.minY());
        visible = Rect(visible.minX(), top, visible.width(), std::max(shownTop, visible.minY()) + visible.height() - top);
    }
    auto ds = dataSource();
    // Cells that left the screen (or whose row no longer exists) go back to the pool first,
    // so the rows coming in can reuse them.
    std::vector<IndexPath> gone;
    for (const auto& [path, cell] : visible_)
        if (!validPath(path) || !currentRectForRow(path).intersects(visible)) gone.push_back(path);
    for (const auto& path : gone) recycle(path);

    // Only the rows on screen are visited: a long list costs no more per
    // frame than a short one.
    std::vector<IndexPath> shown;
    visitRowsIn(visible.minY(), visible.maxY(), [&](IndexPath path, Rect rowRect) {
        if (rowRect.intersects(visible)) shown.push_back(path);
    });
    for (const auto& path : shown) {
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
    for (int s = 0; s < numberOfSections(); ++s) {
        const auto& info = sections_[std::size_t(s)];
        const double footerTop = info.rowsTop() + info.rows.total();
        for (bool header : {true, false}) {
            auto& views = header ? headers_ : footers_;
            double height = header ? info.headerHeight : info.footerHeight;
            Rect r = header ? Rect(0, info.top, visible.width(), height)
                            : Rect(0, footerTop, visible.width(), height);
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
    // Moves made while rows are measured are followed once measuring ends.
    if (loaded_ && !measuring_) updateVisible();
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (!loaded_) reloadData();
    else updateVisible();
}

}  // namespace platform
