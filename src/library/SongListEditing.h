#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "common/VLDeleteMenu.h"
#include "library/LibraryCheckCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"

// The multi-select edit mode the library's song lists share: row buttons
// that report their row, delete marks kept on the songs themselves, the
// delete bar the table ends above, and a swipe's pending confirmation.

// Ties a new row to its screen: the cell asks the screen whether edit mode is
// on, and the more and check buttons hand the row number kept in their tags
// to onMoreButtonClicked / onCheckButtonClicked.
template <class Screen>
void connectSongRow(LibraryCheckCell& cell, const std::shared_ptr<platform::Button>& moreButton,
                    std::weak_ptr<Screen> screen) {
    cell.setEditFlag([screen] {
        auto shown = screen.lock();
        return shown && shown->isEditMode();
    });
    moreButton->addAction(platform::ControlEvent::TouchUpInside,
                          [screen](const std::shared_ptr<platform::Control>& sender) {
                              if (auto shown = screen.lock()) shown->onMoreButtonClicked(sender->tag());
                          });
    cell.checkButton()->addAction(platform::ControlEvent::TouchUpInside,
                                  [screen](const std::shared_ptr<platform::Control>& sender) {
                                      if (auto shown = screen.lock()) shown->onCheckButtonClicked(sender->tag());
                                  });
}

// Flips the mark of row; false when there is no such row.
template <class Item>
bool toggleMark(const std::vector<std::shared_ptr<Item>>& items, int row) {
    if (row < 0 || size_t(row) >= items.size()) return false;
    items[size_t(row)]->deleteChecked = !items[size_t(row)]->deleteChecked;
    return true;
}

template <class Item>
void markAll(const std::vector<std::shared_ptr<Item>>& items, bool marked) {
    for (const auto& item : items) item->deleteChecked = marked;
}

// The bar's "n of total" from the marks.
template <class Item>
void showMarkCount(VLDeleteMenu& bar, const std::vector<std::shared_ptr<Item>>& items) {
    unsigned marked = unsigned(std::count_if(items.begin(), items.end(), [](const auto& i) { return i->deleteChecked; }));
    bar.setSelectCount(marked, unsigned(items.size()));
}

// Hides a swipe's delete button and leaves table editing; false when no row
// was waiting for that confirmation.
bool closeDeleteConfirmation(platform::TableView& table);
