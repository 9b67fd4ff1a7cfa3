// The history's editing: the edit mode with its delete menu, marking rows,
// swiping one away, and removing what was deleted from the database and, by
// the history synchronisation, from the service.
#include <algorithm>

#include "common/HttpUtils.h"
#include "common/NotKeptAlert.h"
#include "library/HistoryViewController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/FlushOnExit.h"
#include "platform/foundation/Localization.h"
#include "storage/DatabaseQueue.h"
#include "storage/VLSyncUtils.h"
#include "storage/VelmoDatabase.h"

namespace {

constexpr const char* kManual = DBHistory2Item::kManualTable;
constexpr const char* kAuto = DBHistory2Item::kAutoTable;

std::string localized(const char* key) { return platform::Localization::shared().string(key); }

// The recordings of kept removals go on a queue of their own, which the
// process's end runs out: a removal made just before the end leaves no
// recording behind.
std::shared_ptr<platform::DispatchQueue> recordingsQueue() {
    static const auto queue = platform::DispatchQueue::serial("velmo.history.recordings");
    static const auto runAtTheEnd = platform::FlushOnExit::add([] { queue->sync([] {}); });
    return queue;
}

}  // namespace

void HistoryViewController::putBack(bool automatic, const std::vector<Placed>& taken) {
    auto& rows = rowsOf(automatic);
    for (const auto& placed : taken) {
        placed.item->checked = false;
        // A row already listed again (a re-read meanwhile) is not doubled.
        if (std::find(rows.begin(), rows.end(), placed.item) != rows.end()) continue;
        rows.insert(rows.begin() + std::ptrdiff_t(std::min(placed.index, rows.size())), placed.item);
    }
}

void HistoryViewController::removeInBackground(bool automatic, Rows removed, std::vector<Placed> taken) {
    // The list changed on the main queue first, so the synchronisation that
    // runs last finds every row marked. One action's rows are marked in one
    // transaction on the database's queue: all of them are removed or none
    // (a refusal, a kill), and the main thread does not wait for it.
    ++removalsUnderway_;
    std::weak_ptr<HistoryViewController> weak = std::static_pointer_cast<HistoryViewController>(shared_from_this());
    const char* table = automatic ? kAuto : kManual;
    std::vector<std::int64_t> ids;
    ids.reserve(removed.size());
    for (const auto& item : removed) ids.push_back(item->historyID);
    // A read of the list on its way may have passed these rows already.
    std::weak_ptr<HistoryListRead> read = readOf(automatic);
    if (auto reading = read.lock()) reading->leaveOut(ids);
    DatabaseQueue::inTransactionAsync(
        VelmoDatabase::queue(),
        [table, ids](SQLite::Database& db, bool& rollback) {
            if (!DBHistory2Item::markRemovedInTable(table, ids, 1, db)) rollback = true;
        },
        [weak, automatic, ids, read, removed = std::move(removed), taken = std::move(taken)](bool committed) {
            if (!committed)
                if (auto reading = read.lock()) reading->takeBack(ids);
            if (committed) {
                // The recordings go once their rows are kept removed; the
                // files are the worker's, the service is told from here.
                if (!automatic)
                    recordingsQueue()->async([removed] {
                        for (const auto& item : removed) item->removeLocalFile();
                    });
                if (automatic)
                    VLSyncUtils::deleteAutoHistory();
                else
                    VLSyncUtils::deleteManualHistory();
            }
            auto screen = weak.lock();
            if (!screen) return;
            --screen->removalsUnderway_;
            // Refused: no row went, and each keeps its recording. The rows
            // go back where they were from memory: a re-read now may be
            // refused as well (a file another program holds), and a refused
            // read is no news that the list is empty.
            if (committed || !screen->isViewLoaded()) return;
            screen->putBack(automatic, taken);
            screen->table(automatic)->reloadData();
            screen->setEmptyViews();
            NotKeptAlert::change(screen->view());
        });
}

void HistoryViewController::commitEditingStyle(platform::TableView& table, platform::TableViewCell::EditingStyle style,
                                               platform::IndexPath path) {
    if (style != platform::TableViewCell::EditingStyle::Delete) return;
    bool automatic = isAutoTable(table);
    auto& rows = rowsOf(automatic);
    if (path.row < 0 || size_t(path.row) >= rows.size()) return;
    auto item = rows[size_t(path.row)];
    rows.erase(rows.begin() + path.row);
    table.reloadData();
    setEmptyViews();
    removeInBackground(automatic, {item}, {{size_t(path.row), item}});
}

void HistoryViewController::refreshDeleteCount() {
    bool automatic = shownList() == 1;
    const auto& rows = rowsOf(automatic);
    unsigned marked = unsigned(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r->checked; }));
    deleteMenu(automatic)->setSelectCount(marked, unsigned(rows.size()));
}

void HistoryViewController::onEditButtonClicked() {
    bool automatic = shownList() == 1;
    auto shown = table(automatic);
    if (editing_) {
        leaveEditMode();
        return;
    }
    if (shown->deleteConfirmationRow()) {
        shown->hideDeleteConfirmation();
        shown->setEditing(false, true);
        return;
    }
    if (rowsOf(automatic).empty()) return;
    editing_ = true;
    segmentedControl_->setEnabled(false);
    refreshDeleteCount();
    editButton_->setTitle(localized("btn_cancel"));
    shown->setEditing(true, true);
    deleteMenu(automatic)->showAbove(shown);
}

void HistoryViewController::leaveEditMode() {
    bool automatic = shownList() == 1;
    auto shown = table(automatic);
    editing_ = false;
    segmentedControl_->setEnabled(true);
    editButton_->setTitle(localized("local_edit"));
    // Nothing ticked outlives the edit it was ticked in.
    for (auto& row : rowsOf(automatic)) row->checked = false;
    shown->setEditing(false, true);
    shown->reloadData();
    deleteMenu(automatic)->hideBelow(shown);
}

void HistoryViewController::onCheckButtonClicked(bool automatic, int row) {
    auto& rows = rowsOf(automatic);
    if (row < 0 || size_t(row) >= rows.size()) return;
    rows[size_t(row)]->checked = !rows[size_t(row)]->checked;
    refreshDeleteCount();
    table(automatic)->reloadRows({{0, row}}, false);
}

void HistoryViewController::onSelectAllButtonClicked(VLDeleteMenu&) {
    bool automatic = shownList() == 1;
    for (auto& row : rowsOf(automatic)) row->checked = true;
    table(automatic)->reloadData();
    refreshDeleteCount();
}

void HistoryViewController::onDeselectAllButtonClicked(VLDeleteMenu&) {
    bool automatic = shownList() == 1;
    for (auto& row : rowsOf(automatic)) row->checked = false;
    table(automatic)->reloadData();
    refreshDeleteCount();
}

void HistoryViewController::onDeleteButtonClicked(VLDeleteMenu&) {
    const auto& rows = rowsOf(shownList() == 1);
    if (std::none_of(rows.begin(), rows.end(), [](const auto& r) { return r->checked; })) {
        HttpUtils::ShowAlertWithText(localized("label_nothing_selected"), view());
        return;
    }
    alert_ = std::make_shared<platform::AlertView>(
        localized("label_confirm_delete"), "",
        std::weak_ptr<platform::AlertViewDelegate>(std::static_pointer_cast<HistoryViewController>(shared_from_this())),
        localized("btn_cancel"), std::vector<std::string>{localized("btn_ok")});
    alert_->show();
}

void HistoryViewController::clickedButtonAtIndex(platform::AlertView&, int index) {
    if (index != 1) return;
    bool automatic = shownList() == 1;
    auto& rows = rowsOf(automatic);
    Rows removed;
    std::vector<Placed> taken;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->checked) {
            removed.push_back(rows[i]);
            // Each row's place in the whole list: put back in this order,
            // every row lands where it was.
            taken.push_back({i, rows[i]});
        }
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const auto& r) { return r->checked; }), rows.end());
    table(automatic)->reloadData();
    setEmptyViews();
    removeInBackground(automatic, removed, std::move(taken));
    leaveEditMode();
}
