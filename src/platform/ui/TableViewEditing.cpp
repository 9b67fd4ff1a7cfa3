// The table's editing: the editing mode, the delete confirmation and the
// sideways swipe that shows or hides it.
#include <cmath>

#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TableView.h"

namespace platform {

// Leaving the mode, or entering it, hides any delete confirmation and reconfigures each visible
// cell so it gets or drops its editing control; cells placed later pick up the mode in
// configureCell.
void TableView::setEditing(bool editing, bool animated) {
    if (editing_ == editing) return;
    editing_ = editing;
    hideDeleteConfirmation();
    for (auto& [path, cell] : visible_) configureCell(*cell, path, animated);
}

// Returns false when the data source will not edit the row or the delegate gives any style but
// Delete; with no delegate, Delete is assumed. A row with no cell is scrolled to without animation
// so placement gives it one.
bool TableView::showDeleteConfirmation(IndexPath path) {
    if (!canEdit(path)) return false;
    auto d = tableDelegate();
    if (d && d->editingStyleForRow(*this, path) != TableViewCell::EditingStyle::Delete) return false;
    hideDeleteConfirmation();
    auto cell = cellForRow(path);
    if (!cell) {
        scrollToRow(path, ScrollPosition::None, false);
        cell = cellForRow(path);
    }
    if (!cell) return false;
    std::string title = d ? d->titleForDeleteConfirmationButton(*this, path) : "Delete";
    // The button's action holds only weak pointers, and the row is looked up when the button is
    // tapped, since by then the cell may show another row or none.
    std::weak_ptr<View> weakTable = weak_from_this();
    std::weak_ptr<View> weakCell = cell;
    cell->showDeleteConfirmation(title, [weakTable, weakCell] {
        auto table = std::static_pointer_cast<TableView>(weakTable.lock());
        auto c = std::static_pointer_cast<TableViewCell>(weakCell.lock());
        if (!table || !c) return;
        if (auto at = table->indexPathForCell(*c)) table->commit(TableViewCell::EditingStyle::Delete, *at);
    });
    cell->layoutIfNeeded();
    // Only one row shows the button; hideDeleteConfirmation and touchesBegan read this.
    confirmRow_ = path;
    return true;
}

void TableView::hideDeleteConfirmation() {
    if (!confirmRow_) return;
    if (auto cell = cellForRow(*confirmRow_)) cell->hideDeleteConfirmation();
    confirmRow_.reset();
}

void TableView::commit(TableViewCell::EditingStyle style, IndexPath path) {
    hideDeleteConfirmation();
    if (auto ds = dataSource()) ds->commitEditingStyle(*this, style, path);
}

// --- swipe -------------------------------------------------------------

bool TableView::shouldScrollForDrag(Point t) {
    // swipeAxis_ is 0 until the first movement decides it: 1 if sideways is larger (t = (-12, 5)
    // gives 1), else 2. The swiped row is found at the drag's starting point, the current location
    // minus the translation.
    if (swipeAxis_ == 0) {
        if (std::fabs(t.x) > std::fabs(t.y)) {
            swipeAxis_ = 1;
            Point now = panGestureRecognizer()->locationInView(this);
            swipeRow_ = indexPathForRowAt({now.x - t.x, now.y - t.y});
        } else {
            swipeAxis_ = 2;
            hideDeleteConfirmation();
        }
    }
    // Only a vertical drag scrolls; a sideways one is kept for the swipe.
    return swipeAxis_ == 2;
}

// The axis and row are copied and cleared first so the next drag starts undecided. A left swipe of
// at least kSwipeDistance shows the button, a right one hides it, and anything shorter does
// nothing.
void TableView::dragDidEnd(Point t) {
    int axis = swipeAxis_;
    auto row = swipeRow_;
    swipeAxis_ = 0;
    swipeRow_.reset();
    if (axis != 1 || !row) return;
    if (t.x <= -kSwipeDistance) showDeleteConfirmation(*row);
    else if (t.x >= kSwipeDistance) hideDeleteConfirmation();
}

}  // namespace platform
