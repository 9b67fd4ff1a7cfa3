#include "storage/VLSyncUtils.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "common/AppSettings.h"
#include "common/HttpUtils.h"
#include "platform/foundation/NotificationCenter.h"
#include "storage/DBDownloadItem.h"
#include "storage/DBHistory2Item.h"
#include "storage/DBLocalItem.h"
#include "storage/DBSyncPulledMark.h"
#include "storage/DatabaseQueue.h"
#include "storage/DownloadFileLocation.h"
#include "storage/VLSyncPayload.h"
#include "storage/VelmoDatabase.h"

namespace {

std::mutex providerMutex;
VLSyncUtils::CurrentUserProvider provider;                // guarded by providerMutex
VLSyncUtils::SyncDownloadedHandler syncDownloadedHandler;  // guarded by providerMutex

std::array<std::atomic<bool>, 6> inFlight{};

// The download list sends one request at a time: the service applies a push
// and a removal of one song in the order they arrive, and two requests on
// their way may arrive in either order. What is asked meanwhile follows.
std::mutex downloadListMutex;
VLSyncUtils::DownloadListAgain downloadListAgain;  // guarded by downloadListMutex

// The pulls on their way, by user and list type; an entry whose token has
// gone (its request ended, or its answer can no longer come) is none.
std::mutex pullsMutex;
std::map<std::pair<std::string, std::string>, std::weak_ptr<void>> pullsOnTheirWay;  // guarded by pullsMutex

static_assert(std::string_view(VLSyncUtils::kPullCount) == "100" && VLSyncPayload::kMostPulled == 100,
              "a pull keeps no more entries than it asks for");

std::atomic<bool>& flag(VLSyncUtils::Operation operation) { return inFlight[static_cast<size_t>(operation)]; }

}  // namespace

void VLSyncUtils::setCurrentUserProvider(CurrentUserProvider newProvider) {
    std::lock_guard guard(providerMutex);
    provider = std::move(newProvider);
}

std::optional<VLSyncUser> VLSyncUtils::currentUser() {
    CurrentUserProvider current;
    {
        std::lock_guard guard(providerMutex);
        current = provider;
    }
    if (!current) return std::nullopt;
    auto user = current();
    if (user && user->userID.empty()) return std::nullopt;
    return user;
}

bool VLSyncUtils::isInFlight(Operation operation) { return flag(operation).load(); }

bool VLSyncUtils::begin(Operation operation) { return !flag(operation).exchange(true); }

void VLSyncUtils::end(Operation operation) { flag(operation).store(false); }

void VLSyncUtils::post(const char* path, const VLSyncUser& user, std::vector<std::pair<std::string, std::string>> query,
                       std::vector<std::pair<std::string, std::string>> form,
                       std::function<void(const std::optional<std::string>& body)> done) {
    query.insert(query.begin(), {"token", user.token});
    form.insert(form.begin(), {"uid", user.userID});
    const std::string url = AppSettings::webApiUrl(path) + "?" + HttpUtils::queryString(query);
    auto finish = std::make_shared<std::function<void(const std::optional<std::string>&)>>(std::move(done));
    HttpUtils::doPost(
        url, form, [finish](const std::string& bytes) { (*finish)(bytes); },
        [finish](const platform::Error&) { (*finish)(std::nullopt); });
}

// --- history ---------------------------------------------------------------------

void VLSyncUtils::pushManualHistory() { pushHistory(DBHistory2Item::kManualTable, kManualType, Operation::PushManual); }
void VLSyncUtils::pushAutoHistory() { pushHistory(DBHistory2Item::kAutoTable, kAutoType, Operation::PushAuto); }
void VLSyncUtils::pullManualHistory() { pullHistory(DBHistory2Item::kManualTable, kManualType); }
void VLSyncUtils::pullAutoHistory() { pullHistory(DBHistory2Item::kAutoTable, kAutoType); }
void VLSyncUtils::deleteManualHistory() {
    deleteHistory(DBHistory2Item::kManualTable, kManualType, Operation::DeleteManual);
}
void VLSyncUtils::deleteAutoHistory() { deleteHistory(DBHistory2Item::kAutoTable, kAutoType, Operation::DeleteAuto); }

void VLSyncUtils::pushHistory(const char* table, const char* type, Operation operation) {
    auto user = currentUser();
    // A removal on its way names songs: a recognition of one of them pushed
    // now might arrive first and be dropped with it. Its end pushes.
    if (isInFlight(operation == Operation::PushManual ? Operation::DeleteManual : Operation::DeleteAuto)) return;
    if (!user || !begin(operation)) return;
    std::vector<std::int64_t> ids;
    std::vector<VLSyncPayload::PushEntry> entries;
    for (const auto& row : VelmoDatabase::getAllPushableHistorys(table, user->userID)) {
        if (row->tracks.size() != 1) continue;  // the store already narrows to one song; stay safe
        ids.push_back(row->historyID);
        entries.push_back({row->tracks.front().md5, row->time});
    }
    if (entries.empty()) {
        end(operation);
        return;
    }
    post(kUpdatePath, *user, {{"type", type}}, {{"data", VLSyncPayload::pushData(entries)}},
         [table = std::string(table), ids, operation](const std::optional<std::string>& body) {
             if (body && VLSyncPayload::isAccepted(*body))
                 for (auto id : ids) VelmoDatabase::markHistoryPushedInTable(table, id);
             end(operation);
         });
}

std::shared_ptr<void> VLSyncUtils::beginPull(const std::string& userID, const char* type) {
    std::lock_guard guard(pullsMutex);
    auto& running = pullsOnTheirWay[{userID, type}];
    if (!running.expired()) return nullptr;
    auto token = std::make_shared<int>(0);
    running = token;
    return token;
}

void VLSyncUtils::pullHistory(const char* table, const char* type) {
    auto user = currentUser();
    if (!user) return;
    // The same pull twice at once would store every entry twice.
    auto token = beginPull(user->userID, type);
    if (!token) return;
    pullPages(*user, type, VelmoDatabase::getHistoryServerMaxID(table, user->userID), std::move(token), kMostPages,
              [table = std::string(table)](const std::string& body, const std::string& userID)
                  -> std::optional<StoredPage> {
                  auto page = VLSyncPayload::pulledHistoryEntries(body);
                  if (!page) return std::nullopt;
                  bool allKept = true;
                  for (const auto& entry : page->entries)
                      allKept = VelmoDatabase::addToHistoryFromServer(table, entry.md5sum, entry.title, entry.artist,
                                                                      entry.md5sum, entry.timestamp, userID,
                                                                      entry.id) &&
                                allKept;
                  return StoredPage{allKept, page->listed, page->highestID};
              });
}

void VLSyncUtils::pullPages(const VLSyncUser& user, const std::string& type, const std::string& maxID,
                            std::shared_ptr<void> token, int pagesLeft, PageStore store) {
    post(kGetPath, user, {{"type", type}, {"max_id", maxID}, {"count", kPullCount}, {"obj_uid", user.userID}}, {},
         [user, type, maxID, token, pagesLeft, store](const std::optional<std::string>& body) {
             if (!body) return;
             auto page = store(*body, user.userID);
             if (!page || !page->allKept) return;
             // A page shorter than asked ends the list: the user's whole list
             // from the id asked on is held, and the ids below it were his own.
             if (page->listed < VLSyncPayload::kMostPulled) {
                 DBSyncPulledMark::mark(user.userID, type);
                 return;
             }
             // A full page: the list goes on past its last entry, for the same
             // user only. A page that does not move on, or one page too many,
             // is left to the next start (the list stays unmarked).
             auto now = currentUser();
             if (!now || now->userID != user.userID || pagesLeft <= 1) return;
             if (page->highestID <= std::stoll(maxID)) return;
             pullPages(*now, type, std::to_string(page->highestID), token, pagesLeft - 1, store);
         });
}

void VLSyncUtils::pullListsNotYetPulled() {
    auto user = currentUser();
    if (!user) return;
    if (!DBSyncPulledMark::isMarked(user->userID, kManualType)) pullManualHistory();
    if (!DBSyncPulledMark::isMarked(user->userID, kAutoType)) pullAutoHistory();
    if (!DBSyncPulledMark::isMarked(user->userID, kDownloadType)) pullDownload();
}

void VLSyncUtils::sendWhatIsOwed() {
    if (!currentUser()) return;
    pushManualHistory();
    pushAutoHistory();
    deleteManualHistory();
    deleteAutoHistory();
    pushDownload();  // the download list's removals go first
}

void VLSyncUtils::catchUp() {
    pullListsNotYetPulled();
    sendWhatIsOwed();
}

void VLSyncUtils::deleteHistory(const char* table, const char* type, Operation operation) {
    auto user = currentUser();
    if (!user || !begin(operation)) return;
    auto removable = VelmoDatabase::getAllRemovableHistoryFromTable(table, user->userID);
    if (removable.md5s.empty()) {
        end(operation);
        return;
    }
    // Two removed rows of one song: the song is named once.
    std::vector<std::string> md5s;
    std::set<std::string> named;
    for (const auto& md5 : removable.md5s)
        if (named.insert(md5).second) md5s.push_back(md5);
    post(kDeletePath, *user, {{"type", type}}, {{"data", VLSyncPayload::deleteData(md5s)}},
         [table = std::string(table), type, ids = removable.ids, operation](const std::optional<std::string>& body) {
             if (body && VLSyncPayload::isAccepted(*body))
                 VelmoDatabase::markHistoryRemovedInTable(table, ids, 2);
             end(operation);
             // A recognition of a named song made meanwhile went out only now.
             pushHistory(table.c_str(), type,
                         operation == Operation::DeleteManual ? Operation::PushManual : Operation::PushAuto);
         });
}

// --- downloads ---------------------------------------------------------------------

void VLSyncUtils::setSyncDownloadedHandler(SyncDownloadedHandler handler) {
    std::lock_guard guard(providerMutex);
    syncDownloadedHandler = std::move(handler);
}

void VLSyncUtils::pushDownload() { pushDownloadStep(true); }

void VLSyncUtils::pushDownloadStep(bool removalsFirst) {
    auto user = currentUser();
    if (!user) return;
    // Every removal the user owes goes out with his next push, before it: a
    // song downloaded again waits for its old entry's removal, and a removal
    // kept apart for a song another account now holds has no other sender.
    if (removalsFirst) {
        deleteDownloadStep(true);
        return;
    }
    if (!beginDownloadList(Operation::PushDownload)) return;
    std::vector<std::string> md5sums;
    std::vector<VLSyncPayload::PushEntry> entries;
    for (const auto& item : DBDownloadItem::getAllPushableDownloadedItemsWithUserID(user->userID)) {
        if (!item->md5sum || item->md5sum->empty()) continue;
        md5sums.push_back(*item->md5sum);
        entries.push_back({*item->md5sum, "0"});  // a download carries no time for the service
    }
    if (entries.empty()) {
        endDownloadList(Operation::PushDownload);
        return;
    }
    post(kUpdatePath, *user, {{"type", kDownloadType}}, {{"data", VLSyncPayload::pushData(entries)}},
         [md5sums](const std::optional<std::string>& body) {
             if (body && VLSyncPayload::isAccepted(*body))
                 for (const auto& md5sum : md5sums) DBDownloadItem::markDownloadItemPushed(md5sum);
             endDownloadList(Operation::PushDownload);
         });
}

void VLSyncUtils::pullDownload() {
    auto user = currentUser();
    if (!user) return;
    auto token = beginPull(user->userID, kDownloadType);
    if (!token) return;
    pullPages(*user, kDownloadType, DBDownloadItem::getDownloadMaxServerIDwithUserID(user->userID), std::move(token),
              kMostPages, &VLSyncUtils::storePulledDownloads);
}

std::optional<VLSyncUtils::StoredPage> VLSyncUtils::storePulledDownloads(const std::string& body,
                                                                         const std::string& userID) {
    auto page = VLSyncPayload::pulledEntries(body);
    if (!page) return std::nullopt;
    bool allKept = true;
    SyncDownloadedHandler handler;
    {
        std::lock_guard guard(providerMutex);
        handler = syncDownloadedHandler;
    }
    for (const auto& entry : page->entries) {
        // The download record keeps a 32-bit id; a larger one would wrap into
        // the markers for "never sent" and "pushed from here".
        if (entry.id > std::numeric_limits<std::int32_t>::max()) continue;
        auto item = std::make_shared<DBDownloadItem>();
        item->serverID = static_cast<std::int32_t>(entry.id);
        item->md5sum = entry.md5sum;
        item->title = entry.title;
        item->artist = entry.artist;
        item->time = entry.timestamp;
        item->removed = 0;
        item->userID = userID;
        item->state = DBDownloadItem::kStateDownloaded;
        // A song already in the table stays as it is; any other refusal lost the entry.
        if (!DBDownloadItem::addDownloadItem(*item) && !DBDownloadItem::isStored(entry.md5sum)) allKept = false;
        if (handler) handler(item);
        // Listed as local music only when the file is on this device.
        DBLocalItem::addToLocalWithMD5(entry.md5sum, entry.title, "", entry.artist,
                                       DownloadFileLocation::pathForDownloadedFileWithTitle(item->title, item->artist)
                                           .string(),
                                       *VelmoDatabase::queue());
        platform::NotificationCenter::defaultCenter().post(kNotificationUpdateUserSubInfo);
    }
    return StoredPage{allKept, page->listed, page->highestID};
}

void VLSyncUtils::deleteDownload() { deleteDownloadStep(false); }

void VLSyncUtils::deleteDownloadStep(bool thenPush) {
    auto user = currentUser();
    if (!user) return;
    if (!beginDownloadList(Operation::DeleteDownload, thenPush)) return;
    auto owed = DBDownloadItem::getAllOwedRemovalsWithUserID(user->userID);
    if (owed.empty()) {
        endDownloadList(Operation::DeleteDownload);
        if (thenPush) pushDownloadStep(false);
        return;
    }
    // A song may be owed twice (its row and a removal kept apart): it is named once.
    std::vector<std::string> md5sums;
    std::set<std::string> named;
    for (const auto& removal : owed)
        if (named.insert(removal.md5sum).second) md5sums.push_back(removal.md5sum);
    post(kDeletePath, *user, {{"type", kDownloadType}}, {{"data", VLSyncPayload::deleteData(md5sums)}},
         [owed, thenPush, userID = user->userID](const std::optional<std::string>& body) {
             int pushable = 0;
             if (body && VLSyncPayload::isAccepted(*body))
                 pushable = DBDownloadItem::confirmDownloadItemsRemoved(userID, owed).value_or(0);
             endDownloadList(Operation::DeleteDownload);
             // Songs downloaded again over a removal go out once it is confirmed.
             if (thenPush || pushable > 0) pushDownloadStep(false);
         });
}

bool VLSyncUtils::beginDownloadList(Operation operation, bool thenPush) {
    std::lock_guard guard(downloadListMutex);
    if (flag(Operation::PushDownload).load() || flag(Operation::DeleteDownload).load()) {
        // Asked again while a request runs: what it asked goes out after it.
        (operation == Operation::DeleteDownload ? downloadListAgain.removals : downloadListAgain.push) = true;
        if (thenPush) downloadListAgain.push = true;
        return false;
    }
    flag(operation).store(true);
    return true;
}

void VLSyncUtils::endDownloadList(Operation operation) {
    DownloadListAgain again;
    {
        std::lock_guard guard(downloadListMutex);
        flag(operation).store(false);
        again = std::exchange(downloadListAgain, DownloadListAgain{});
    }
    if (again.removals)
        deleteDownloadStep(again.push);
    else if (again.push)
        pushDownloadStep(true);
}
