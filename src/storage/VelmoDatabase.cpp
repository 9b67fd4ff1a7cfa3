/*
 * Gives the rest of the program static calls onto one process-wide DatabaseQueue for the main
 * database, kept in a guarded state object along with user-id and device-id providers. queue()
 * opens the database at the documents path on first use, runs the table migration once per open,
 * and reopens when the path changes or after closeForRelaunch(). Nearly every data method fetches
 * the queue and forwards to an item class (history, local songs, statistics, news), adding the
 * current user id or device id where those need it. The providers are copied under the lock and
 * called outside it.
 */
#include "storage/VelmoDatabase.h"

#include <cstdio>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/foundation/Directories.h"
#include "platform/foundation/UserDefaults.h"
#include "storage/DBDownloadItem.h"
#include "storage/DBLocalItem.h"
#include "storage/DBNewsItem.h"
#include "storage/DBUserStatistic.h"
#include "storage/DatabaseQueue.h"
#include "storage/MainDatabaseMigration.h"
#include "storage/OldHistoryImport.h"
#include "storage/OldHistoryImportMark.h"
#include "storage/PulledHistoryRows.h"

namespace {

// The stored default read for the device id when no provider has been set.
constexpr const char* kDeviceIdentifierKey = "uuid_md5sum";

// One process-wide instance holds the open queue and both providers; every field is read or
// written only with mutex held.
struct FacadeState {
    // Recursive: the migration may ask for the user id, whose provider may
    // in turn ask for the queue that is being set up on this thread.
    std::recursive_mutex mutex;
    std::shared_ptr<DatabaseQueue> queue;
    // The path the queue was opened at; queue() compares it with the current path to decide
    // whether to reopen.
    std::filesystem::path openedPath;
    VelmoDatabase::UserIDProvider userID;
    std::function<std::string()> deviceIdentifier;
};

// A function-local static, built on first call; C++ makes its initialization happen once even when
// threads race.
FacadeState& state() {
    static FacadeState instance;
    return instance;
}

}  // namespace

// Recomputed on every call, so a change of documents folder reaches queue() on its next call.
std::filesystem::path VelmoDatabase::path() { return platform::Directories::standard().documents() / kFileName; }

std::shared_ptr<DatabaseQueue> VelmoDatabase::queue() {
    auto& s = state();
    std::lock_guard guard(s.mutex);
    const auto current = path();
    // Reuse happens only when a queue exists and was opened at today's path; otherwise a new one
    // replaces it.
    if (s.queue && s.openedPath == current) return s.queue;
    s.queue = DatabaseQueue::open(current);
    s.openedPath = current;
    // A queue that failed to open is cached like a good one, so later calls get the same closed
    // queue and no retry happens until the path changes or closeForRelaunch runs.
    if (!s.queue->isOpen()) {
        // A clear error, once per open; the file is kept as it is.
        std::fprintf(stderr, "main database unavailable, file left untouched: %s\n", s.queue->openError().c_str());
        return s.queue;
    }
    // Migration runs while the lock is held and may ask for the user id, and so for the queue, on
    // this same thread.
    createTables(*s.queue);
    return s.queue;
}

std::optional<std::string> VelmoDatabase::openError() {
    // Calling this opens the database if no queue exists yet, so it can be the first call.
    auto q = queue();
    if (q->isOpen()) return std::nullopt;
    return q->openError();
}

void VelmoDatabase::closeForRelaunch() {
    {
        auto& s = state();
        std::lock_guard guard(s.mutex);
        // Callers that still hold the old queue keep it alive; only the next queue() call opens a
        // new one.
        s.queue.reset();
        s.openedPath.clear();
    }
    // As after the program's end: the import resumes from its mark alone.
    OldHistoryImport::forgetForRelaunch();
}

void VelmoDatabase::setCurrentUserIDProvider(UserIDProvider provider) {
    auto& s = state();
    std::lock_guard guard(s.mutex);
    s.userID = std::move(provider);
}

std::optional<std::string> VelmoDatabase::currentUserID() {
    UserIDProvider provider;
    {
        auto& s = state();
        std::lock_guard guard(s.mutex);
        // The provider is copied under the lock and run outside it, so a slow provider blocks no
        // other thread that needs the facade.
        provider = s.userID;
    }
    if (!provider) return std::nullopt;
    return provider();
}

void VelmoDatabase::setDeviceIdentifierProvider(std::function<std::string()> provider) {
    auto& s = state();
    std::lock_guard guard(s.mutex);
    s.deviceIdentifier = std::move(provider);
}

std::string VelmoDatabase::deviceIdentifier() {
    std::function<std::string()> provider;
    {
        auto& s = state();
        std::lock_guard guard(s.mutex);
        provider = s.deviceIdentifier;
    }
    if (provider) return provider();
    // With no provider set, the stored default is read instead, whatever value it holds.
    return platform::UserDefaults::standard().stringForKey(kDeviceIdentifierKey);
}

// --- recognition history ------------------------------------------------------

bool VelmoDatabase::addToHistory(const std::string& table, const std::string& path,
                                 const std::optional<std::string>& result) {
    // Each row gets the current time and the provider's user id, which may be empty when no
    // provider is set.
    return DBHistory2Item::insertToTable(table, DBHistory2Item::nowTimeText(), path, result, currentUserID(),
                                         *queue());
}

bool VelmoDatabase::addToHistoryFromServer(const std::string& table, const std::string& md5sum,
                                           const std::string& title, const std::string& artist, const std::string&,
                                           const std::string& time, const std::optional<std::string>& userID,
                                           std::int64_t serverID) {
    // The stored result is built from md5sum, title and artist; the row keeps the server id and
    // time it was pulled with.
    return DBHistory2Item::storePulledInTable(table, time, serverID, md5sum,
                                              PulledHistoryRows::answerFor(md5sum, title, artist),
                                              userID, *queue());
}

std::vector<std::shared_ptr<DBHistory2Item>> VelmoDatabase::getAllDisplayableHistorys(const std::string& table) {
    return DBHistory2Item::getAllDisplayableHistoryFromTable(table, *queue());
}

std::optional<std::vector<std::shared_ptr<DBHistory2Item>>> VelmoDatabase::readDisplayableHistorys(
    const std::string& table) {
    return DBHistory2Item::readDisplayableHistoryFromTable(table, *queue());
}

std::vector<std::shared_ptr<DBHistory2Item>> VelmoDatabase::getMoreDisplayableHistorys(const std::string& table,
                                                                                       std::int64_t afterID) {
    // afterID is passed through to the item class, which returns the rows that follow it.
    return DBHistory2Item::getMoreDisplayableHistoryFromTable(table, afterID, *queue());
}

bool VelmoDatabase::updateHistoryResultInTable(const std::string& table, std::int64_t id, const std::string& result) {
    return DBHistory2Item::updateResultInTable(table, id, result, *queue());
}

bool VelmoDatabase::markHistoryRemovedInTable(const std::string& table, std::int64_t id, std::int32_t removed) {
    return DBHistory2Item::markRemovedInTable(table, id, removed, *queue());
}

bool VelmoDatabase::markHistoryRemovedInTable(const std::string& table, const std::vector<std::int64_t>& ids,
                                              std::int32_t removed) {
    return DBHistory2Item::markRemovedInTable(table, ids, removed, *queue());
}

bool VelmoDatabase::markHistoryPushedInTable(const std::string& table, std::int64_t id) {
    return DBHistory2Item::markPushedInTable(table, id, *queue());
}

std::vector<std::shared_ptr<DBHistory2Item>> VelmoDatabase::getAllPushableHistorys(const std::string& table,
                                                                                   const std::string& userID) {
    return DBHistory2Item::getAllPushableHistoryFromTable(table, userID, *queue());
}

std::string VelmoDatabase::getHistoryServerMaxID(const std::string& table, const std::string& userID) {
    return DBHistory2Item::getMaxServerID(table, userID, *queue());
}

RemovableHistory VelmoDatabase::getAllRemovableHistoryFromTable(const std::string& table, const std::string& userID) {
    return DBHistory2Item::getAllRemovableHistoryFromTable(table, userID, *queue());
}

void VelmoDatabase::updateUserID(const std::string& userID) {
    auto q = queue();
    // The previous generation's rows an import stored before its owner was
    // known, and has not yet given that owner's id, stay that owner's.
    std::pair<std::int64_t, std::int64_t> kept{1, 0};
    // kept starts at {1, 0} and is passed on unchanged if the lambda does not run.
    q->inDatabase([&](SQLite::Database& db) { kept = OldHistoryImportMark::rowsKeptFromAnotherAccount(db, userID); });
    // Only the manual table takes the kept pair, so rows from the earlier import are treated
    // differently there; the auto table is updated for all its rows.
    DBHistory2Item::updateUserIDInTable(DBHistory2Item::kManualTable, userID, *q, kept.first, kept.second);
    DBHistory2Item::updateUserIDInTable(DBHistory2Item::kAutoTable, userID, *q);
    // Download items take no queue here; they are updated through their own storage call.
    DBDownloadItem::updateDownloadItemUserID(userID);
}

// Migration gets the current user id at open time; a user id set later reaches the tables through
// updateUserID.
void VelmoDatabase::createTables(DatabaseQueue& queue) { MainDatabaseMigration::run(queue, currentUserID()); }

void VelmoDatabase::loadOldDB(std::function<void(std::size_t)> done) {
    // done is handed to the import with a count it reports.
    OldHistoryImport::start(queue(), currentUserID(), std::move(done));
}

// --- local songs ----------------------------------------------------------------

void VelmoDatabase::addtoLocalWithItems(const std::vector<LocalMediaCollection>& collections,
                                        const std::function<void()>& block) {
    DBLocalItem::addtoLocalWithItems(collections, block, *queue());
}

void VelmoDatabase::scanDownloadedItemInLocal(const std::function<void()>& block) {
    DBLocalItem::scanDownloadedItemInLocal(block, *queue());
}

bool VelmoDatabase::addToLocalWithMD5(const std::string& md5sum, const std::string& title, const std::string& album,
                                      const std::string& artist, const std::string& path) {
    return DBLocalItem::addToLocalWithMD5(md5sum, title, album, artist, path, *queue());
}

std::int32_t VelmoDatabase::getLocalCount() { return DBLocalItem::getLocalCount(*queue()); }

std::vector<std::shared_ptr<DBLocalItem>> VelmoDatabase::getAllLocal() { return DBLocalItem::getAllLocal(*queue()); }

bool VelmoDatabase::removeSongFromLocal(const std::optional<std::string>& md5sum) {
    return DBLocalItem::removeSongFromLocal(md5sum, *queue());
}

// --- usage events -----------------------------------------------------------------

bool VelmoDatabase::addUserStatistic(const std::string& method, const std::optional<std::string>& param) {
    // Unlike the other delegates, this one passes the shared pointer to the queue instead of a
    // reference, together with the device id and user id.
    return DBUserStatistic::addUserStatistic(method, param, deviceIdentifier(), currentUserID(), queue());
}

std::vector<std::shared_ptr<DBUserStatistic>> VelmoDatabase::getUserStatistic() {
    return DBUserStatistic::getUserStatistic(*queue());
}

bool VelmoDatabase::removeUserStatistic(const std::vector<std::shared_ptr<DBUserStatistic>>& events) {
    // The events passed in are the ones removed, for example a batch read earlier with
    // getUserStatistic.
    return DBUserStatistic::removeUserStatistic(events, *queue());
}

// --- message box ------------------------------------------------------------------

bool VelmoDatabase::addSystemMessage(const std::string& sortkey, const std::string& title,
                                     const std::string& description, const std::string& sysType,
                                     const std::string& sysContents, const std::string& sysTime) {
    return DBNewsItem::addSystemMessage(sortkey, title, description, sysType, sysContents, sysTime, *queue());
}

bool VelmoDatabase::addFeedbackReply(const std::string& sortkey, const std::string& title,
                                     const std::string& description, const std::string& ask,
                                     const std::string& asktime, const std::string& replay,
                                     const std::string& replytime) {
    return DBNewsItem::addFeedbackReply(sortkey, title, description, ask, asktime, replay, replytime, *queue());
}

std::optional<std::string> VelmoDatabase::getLatestSortkey(const std::string& type) {
    // type selects which kind of message's latest sortkey is returned; the result is empty when
    // the item class finds none.
    return DBNewsItem::getLatestSortkey(type, *queue());
}

bool VelmoDatabase::hasUnreadNews() { return DBNewsItem::hasUnreadNews(*queue()); }

std::vector<std::shared_ptr<DBNewsItem>> VelmoDatabase::getAllVLNews() { return DBNewsItem::getAllVLNews(*queue()); }

bool VelmoDatabase::markNewsRead(const std::string& sortkey) { return DBNewsItem::markNewsRead(sortkey, *queue()); }

bool VelmoDatabase::markNewsDelete(const std::string& sortkey) {
    return DBNewsItem::markNewsDelete(sortkey, *queue());
}
