#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "library/LibraryCheckCell.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "support/SeenOnScreen.h"

namespace librarytest {

// The rows whose check circle (ticked or not) the user sees now, read from
// the drawn window: the circle drawn with its row, against the row drawn
// without it.
inline std::vector<int> rowsShowingACheckCircle(platform::Window& window, platform::TableView& table) {
    window.layoutTree();
    std::vector<int> rows;
    for (const auto& cell : table.visibleCells()) {
        auto check = std::dynamic_pointer_cast<LibraryCheckCell>(cell);
        auto at = table.indexPathForCell(*cell);
        if (check && at && testsupport::seenOnScreen(window, *check->checkButton())) rows.push_back(at->row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The rows whose circle shows a tick.
inline std::vector<int> rowsTicked(platform::Window& window, platform::TableView& table) {
    window.layoutTree();
    std::vector<int> rows;
    for (const auto& cell : table.visibleCells()) {
        auto check = std::dynamic_pointer_cast<LibraryCheckCell>(cell);
        auto at = table.indexPathForCell(*cell);
        if (check && at && check->isChecked()) rows.push_back(at->row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The check button of a visible row, or null when the row shows no check cell.
inline std::shared_ptr<platform::Button> checkButtonOfRow(platform::TableView& table, int row) {
    for (const auto& cell : table.visibleCells()) {
        auto check = std::dynamic_pointer_cast<LibraryCheckCell>(cell);
        auto at = table.indexPathForCell(*cell);
        if (check && at && at->row == row) return check->checkButton();
    }
    return nullptr;
}

}  // namespace librarytest
