#include "storage/VLSyncUtils.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>

#include "common/AppSettings.h"
#include "common/HttpUtils.h"
#include "platform/foundation/NotificationCenter.h"
#include "storage/DBDownloadItem.h"
#include "storage/DBHistory2Item.h"
#include "storage/DBLocalItem.h"
#include "storage/DatabaseQueue.h"
#include "storage/DownloadFileLocation.h"
#include "storage/VLSyncPayload.h"
#include "storage/VelmoDatabase.h"

namespace {

std::mutex providerMutex;
VLSyncUtils::CurrentUserProvider provider;                // guarded by providerMutex
VLSyncUtils::SyncDownloadedHandler syncDownloadedHandler;  // guarded by providerMutex

std::array<std::atomic<bool>, 6> inFlight{};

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

void VLSyncUtils::pullHistory(const char* table, const char* type) {
    auto user = currentUser();
    if (!user) return;
    const std::string maxID = VelmoDatabase::getHistoryServerMaxID(table, user->userID);
    post(kGetPath, *user, {{"type", type}, {"max_id", maxID}, {"count", kPullCount}, {"obj_uid", user->userID}}, {},
         [table = std::string(table), userID = user->userID](const std::optional<std::string>& body) {
             if (!body) return;
             auto entries = VLSyncPayload::pulledHistoryEntries(*body);
             if (!entries) return;
             for (const auto& entry : *entries)
                 VelmoDatabase::addToHistoryFromServer(table, entry.md5sum, entry.title, entry.artist, entry.md5sum,
                                                       entry.timestamp, userID, entry.id);
         });
}

void VLSyncUtils::deleteHistory(const char* table, const char* type, Operation operation) {
    auto user = currentUser();
    if (!user || !begin(operation)) return;
    auto removable = VelmoDatabase::getAllRemovableHistoryFromTable(table, user->userID);
    if (removable.md5s.empty()) {
        end(operation);
        return;
    }
    post(kDeletePath, *user, {{"type", type}}, {{"data", VLSyncPayload::deleteData(removable.md5s)}},
         [table = std::string(table), ids = removable.ids, operation](const std::optional<std::string>& body) {
             if (body && VLSyncPayload::isAccepted(*body))
                 VelmoDatabase::markHistoryRemovedInTable(table, ids, 2);
             end(operation);
         });
}

// --- downloads ---------------------------------------------------------------------

void VLSyncUtils::setSyncDownloadedHandler(SyncDownloadedHandler handler) {
    std::lock_guard guard(providerMutex);
    syncDownloadedHandler = std::move(handler);
}

void VLSyncUtils::pushDownload() {
    auto user = currentUser();
    if (!user || !begin(Operation::PushDownload)) return;
    std::vector<std::string> md5sums;
    std::vector<VLSyncPayload::PushEntry> entries;
    for (const auto& item : DBDownloadItem::getAllPushableDownloadedItemsWithUserID(user->userID)) {
        if (!item->md5sum || item->md5sum->empty()) continue;
        md5sums.push_back(*item->md5sum);
        entries.push_back({*item->md5sum, "0"});  // a download carries no time for the service
    }
    if (entries.empty()) {
        end(Operation::PushDownload);
        return;
    }
    post(kUpdatePath, *user, {{"type", kDownloadType}}, {{"data", VLSyncPayload::pushData(entries)}},
         [md5sums](const std::optional<std::string>& body) {
             if (body && VLSyncPayload::isAccepted(*body))
                 for (const auto& md5sum : md5sums) DBDownloadItem::markDownloadItemPushed(md5sum);
             end(Operation::PushDownload);
         });
}

void VLSyncUtils::pullDownload() {
    auto user = currentUser();
    if (!user) return;
    const std::string maxID = DBDownloadItem::getDownloadMaxServerIDwithUserID(user->userID);
    post(kGetPath, *user,
         {{"type", kDownloadType}, {"max_id", maxID}, {"count", kPullCount}, {"obj_uid", user->userID}}, {},
         [userID = user->userID](const std::optional<std::string>& body) {
             if (body) storePulledDownloads(*body, userID);
         });
}

void VLSyncUtils::storePulledDownloads(const std::string& body, const std::string& userID) {
    auto entries = VLSyncPayload::pulledEntries(body);
    if (!entries) return;
    SyncDownloadedHandler handler;
    {
        std::lock_guard guard(providerMutex);
        handler = syncDownloadedHandler;
    }
    for (const auto& entry : *entries) {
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
        DBDownloadItem::addDownloadItem(*item);  // a song already listed stays as it is
        if (handler) handler(item);
        // Listed as local music only when the file is on this device.
        DBLocalItem::addToLocalWithMD5(entry.md5sum, entry.title, "", entry.artist,
                                       DownloadFileLocation::pathForDownloadedFileWithTitle(item->title, item->artist)
                                           .string(),
                                       *VelmoDatabase::queue());
        platform::NotificationCenter::defaultCenter().post(kNotificationUpdateUserSubInfo);
    }
}

void VLSyncUtils::deleteDownload() {
    auto user = currentUser();
    if (!user || !begin(Operation::DeleteDownload)) return;
    auto md5sums = DBDownloadItem::getAllRemovableDownloadedItemsWithUserID(user->userID);
    if (md5sums.empty()) {
        end(Operation::DeleteDownload);
        return;
    }
    post(kDeletePath, *user, {{"type", kDownloadType}}, {{"data", VLSyncPayload::deleteData(md5sums)}},
         [md5sums](const std::optional<std::string>& body) {
             // A song downloaded again while the removal was on its way is
             // listed again and must stay so.
             if (body && VLSyncPayload::isAccepted(*body)) DBDownloadItem::confirmDownloadItemsRemoved(md5sums);
             end(Operation::DeleteDownload);
         });
}
