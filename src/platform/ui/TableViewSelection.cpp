// The table's selection: selecting rows in code or by a tap, scrolling to a
// row, and the touches that highlight a row and choose it.
#include <algorithm>
#include <cmath>

#include "platform/ui/TableView.h"

namespace platform {

void TableView::selectRow(std::optional<IndexPath> path, bool animated, ScrollPosition position) {
    if (!allowsMultipleSelection_) {
        for (const auto& p : selected_)
            if (auto cell = cellForRow(p)) cell->setSelected(false, animated);
        selected_.clear();
    }
    if (!path || !validPath(*path)) return;
    selected_.insert(*path);
    if (auto cell = cellForRow(*path)) cell->setSelected(true, animated);
    if (position != ScrollPosition::None) scrollToRow(*path, position, animated);
}

void TableView::deselectRow(IndexPath path, bool animated) {
    selected_.erase(path);
    if (auto cell = cellForRow(path)) cell->setSelected(false, animated);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }

void TableView::scrollToRow(IndexPath path, ScrollPosition position, bool animated) {
    if (!loaded_) reloadData();
    if (!validPath(path)) return;
    // The rows that will share the screen with this one are measured first,
    // so it lands where it is asked to even among estimated rows.
    const double span = bounds().height();
    switch (position) {
        case ScrollPosition::Top: measureAround(path, 0, span); break;
        case ScrollPosition::Middle: measureAround(path, span / 2, span / 2); break;
        case ScrollPosition::Bottom: measureAround(path, span, 0); break;
        case ScrollPosition::None: measureAround(path, span, span); break;
    }
    Rect r = rectForRow(path);
    Rect b = bounds();
    // A row more than a screen away is jumped to: sliding there would pass
    // rows that have no cells (nor, among estimates, their heights).
    const double shownTop = presentation().boundsOrigin.y;
    auto near = [&](double top) { return std::fabs(top - shownTop) <= b.height(); };
    Point target = b.origin;
    switch (position) {
        case ScrollPosition::Top: target.y = r.minY(); break;
        case ScrollPosition::Middle: target.y = r.midY() - b.height() / 2; break;
        case ScrollPosition::Bottom: target.y = r.maxY() - b.height(); break;
        case ScrollPosition::None: {
            const double top = r.minY() < b.minY() ? r.minY() : std::max(b.minY(), r.maxY() - b.height());
            scrollRectToVisible(r, animated && near(top));
            return;
        }
    }
    target = clampedOffset(target);
    setContentOffset(target, animated && near(target.y));
}

void TableView::selectFromTouch(IndexPath path) {
    auto d = tableDelegate();
    auto chosen = d ? d->willSelectRow(*this, path) : std::optional<IndexPath>(path);
    if (!chosen || !validPath(*chosen)) return;
    if (allowsMultipleSelection_ && selected_.contains(*chosen)) {
        deselectRow(*chosen, false);
        if (d) d->didDeselectRow(*this, *chosen);
        return;
    }
    if (!allowsMultipleSelection_) {
        auto previous = selected_;
        for (const auto& p : previous) {
            if (p == *chosen) continue;
            deselectRow(p, false);
            if (d) d->didDeselectRow(*this, p);
        }
    }
    selected_.insert(*chosen);
    if (auto cell = cellForRow(*chosen)) cell->setSelected(true);
    if (d) d->didSelectRow(*this, *chosen);
}

// --- touches -------------------------------------------------------------

void TableView::touchesBegan(const Touch& touch) {
    touchedRow_.reset();
    if (confirmRow_) {
        // A touch anywhere but on the delete button only puts the button away.
        hideDeleteConfirmation();
        return;
    }
    bool selectable = editing_ ? allowsSelectionDuringEditing_ : allowsSelection_;
    if (!selectable) return;
    touchedRow_ = indexPathForRowAt(touch.locationIn(this));
    if (touchedRow_)
        if (auto cell = cellForRow(*touchedRow_)) cell->setHighlighted(true);
}

void TableView::touchesMoved(const Touch& touch) {
    if (!touchedRow_) return;
    if (indexPathForRowAt(touch.locationIn(this)) != touchedRow_) touchesCancelled(touch);
}

void TableView::touchesEnded(const Touch& touch) {
    if (!touchedRow_) return;
    auto row = *touchedRow_;
    touchedRow_.reset();
    if (auto cell = cellForRow(row)) cell->setHighlighted(false);
    if (indexPathForRowAt(touch.locationIn(this)) == row) selectFromTouch(row);
}

void TableView::touchesCancelled(const Touch&) {
    if (!touchedRow_) return;
    if (auto cell = cellForRow(*touchedRow_)) cell->setHighlighted(false);
    touchedRow_.reset();
}

}  // namespace platform
