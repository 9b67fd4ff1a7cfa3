#include "library/SongListEditing.h"

namespace {

std::function<void(platform::Rect)> tableEndsAboveBar(const std::shared_ptr<platform::TableView>& table) {
    return [table](platform::Rect bar) {
        platform::Rect frame = table->frame();
        table->setFrame(platform::Rect(frame.minX(), frame.minY(), frame.width(), bar.minY() - frame.minY()));
    };
}

}  // namespace

bool closeDeleteConfirmation(platform::TableView& table) {
    if (!table.deleteConfirmationRow()) return false;
    table.hideDeleteConfirmation();
    table.setEditing(false, true);
    return true;
}

void showDeleteBar(VLDeleteMenu& bar, const std::shared_ptr<platform::TableView>& table) {
    bar.showWithAnimations(tableEndsAboveBar(table), nullptr);
}

void hideDeleteBar(VLDeleteMenu& bar, const std::shared_ptr<platform::TableView>& table) {
    bar.hideWithAnimations(tableEndsAboveBar(table), nullptr);
}
