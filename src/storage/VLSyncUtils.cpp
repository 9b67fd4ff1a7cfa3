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
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "storage/DBDownloadItem.h"
#include "storage/DBHistory2Item.h"
#include "storage/DBLocalItem.h"
#include "storage/DBSyncPullPosition.h"
#include "storage/DBSyncPulledMark.h"
#include "storage/HistoryPushMarks.h"
#include "storage/PulledHistoryRows.h"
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

// The pulls on their way, by user and list type; an entry whose run has
// gone (its last step ended, or its answer can no longer come) or finished
// is none.
std::mutex pullsMutex;
std::map<std::pair<std::string, std::string>, std::weak_ptr<void>> pullsOnTheirWay;  // guarded by pullsMutex

// When each history table's last push went out, counted in steps: a pull
// says which pushes arrived only for those sent before it began.
std::mutex pushStepsMutex;
std::uint64_t stepsCounted = 0;                       // guarded by pushStepsMutex
std::map<std::string, std::uint64_t> lastPushSentAt;  // guarded by pushStepsMutex

std::uint64_t nextStep() {
    std::lock_guard guard(pushStepsMutex);
    return ++stepsCounted;
}

// The download manager gets every pulled song, and the user's counts are
// told once per song, on the main thread.
void handOver(const std::vector<std::shared_ptr<DBDownloadItem>>& items) {
    VLSyncUtils::SyncDownloadedHandler handler;
    {
        std::lock_guard guard(providerMutex);
        handler = syncDownloadedHandler;
    }
    for (const auto& item : items) {
        if (handler) handler(item);
        platform::NotificationCenter::defaultCenter().post(VLSyncUtils::kNotificationUpdateUserSubInfo);
    }
}

static_assert(std::string_view(VLSyncUtils::kPullCount) == "100" && VLSyncPayload::kMostPulled == 100,
              "a pull keeps no more entries than it asks for");

std::atomic<bool>& flag(VLSyncUtils::Operation operation) { return inFlight[static_cast<size_t>(operation)]; }

}  // namespace

// One pull of one list for one user, from its first request to its end.
// The requests' and the store's callbacks hold it.
struct VLSyncUtils::PullRun {
    std::uint64_t startedAt = 0;
    bool finished = false;                 // guarded by pullsMutex
    std::vector<VLSyncUtils::PullDone> then;  // guarded by pullsMutex
};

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
    // Marked before they go: an answer lost on the way must not leave them
    // looking never sent.
    if (entries.empty() || !HistoryPushMarks::markSending(table, ids, *VelmoDatabase::queue())) {
        end(operation);
        return;
    }
    const auto sentAt = nextStep();
    {
        std::lock_guard guard(pushStepsMutex);
        lastPushSentAt[table] = sentAt;
    }
    post(kUpdatePath, *user, {{"type", type}}, {{"data", VLSyncPayload::pushData(entries)}},
         [table = std::string(table), ids, operation](const std::optional<std::string>& body) {
             if (body && VLSyncPayload::isAccepted(*body))
                 for (auto id : ids) VelmoDatabase::markHistoryPushedInTable(table, id);
             else if (body && VLSyncPayload::isRefused(*body))
                 HistoryPushMarks::markUnsent(table, ids, *VelmoDatabase::queue());
             // Anything else may follow a push the service kept: the rows stay
             // "sent, answer unknown" until a pull has looked for them.
             end(operation);
         });
}

bool VLSyncUtils::isPulling() {
    std::lock_guard guard(pullsMutex);
    for (const auto& [key, running] : pullsOnTheirWay)
        if (auto run = std::static_pointer_cast<PullRun>(running.lock()); run && !run->finished) return true;
    return false;
}

std::shared_ptr<VLSyncUtils::PullRun> VLSyncUtils::beginPull(const std::string& userID, const std::string& type,
                                                             PullDone& then) {
    std::lock_guard guard(pullsMutex);
    auto& running = pullsOnTheirWay[{userID, type}];
    if (auto run = std::static_pointer_cast<PullRun>(running.lock()); run && !run->finished) {
        if (then) run->then.push_back(std::move(then));
        return nullptr;
    }
    auto run = std::make_shared<PullRun>();
    run->startedAt = nextStep();
    if (then) run->then.push_back(std::move(then));
    running = run;
    return run;
}

void VLSyncUtils::finishPull(const std::shared_ptr<PullRun>& run, bool readToEnd) {
    std::vector<PullDone> then;
    {
        std::lock_guard guard(pullsMutex);
        run->finished = true;
        then = std::exchange(run->then, {});
    }
    for (const auto& done : then) done(readToEnd, run->startedAt);
}

void VLSyncUtils::pullHistory(const char* table, const char* type, PullDone then, bool fromNewest) {
    auto user = currentUser();
    if (!user) return;
    startPull(*user, type,
              [table = std::string(table), userID = user->userID] {
                  return std::stoll(VelmoDatabase::getHistoryServerMaxID(table, userID));
              },
              [table = std::string(table)](const std::string& body, const std::string& userID, SQLite::Database& db) {
                  return storePulledHistory(table, body, userID, db);
              },
              std::move(then), fromNewest);
}

std::optional<VLSyncUtils::StoredPage> VLSyncUtils::storePulledHistory(const std::string& table,
                                                                       const std::string& body,
                                                                       const std::string& userID,
                                                                       SQLite::Database& db) {
    auto page = VLSyncPayload::pulledHistoryEntries(body);
    if (!page) return std::nullopt;
    StoredPage stored{true, page->listed, {}, {}};
    for (const auto& entry : page->entries) {
        stored.ids.push_back(entry.id);
        if (!PulledHistoryRows::store(db, table, entry.timestamp, entry.id, entry.md5sum,
                                      PulledHistoryRows::answerFor(entry.md5sum, entry.title, entry.artist), userID))
            stored.allKept = false;
    }
    return stored;
}

void VLSyncUtils::startPull(const VLSyncUser& user, const std::string& type, std::function<long long()> startID,
                            PageStore store, PullDone then, bool fromNewest) {
    // The same pull twice at once would ask every page twice.
    auto run = beginPull(user.userID, type, then);
    if (!run) return;
    // Where to start is read off the main thread too: the database's queue
    // may be storing another list's page.
    platform::DispatchQueue::global()->async([user, type, startID = std::move(startID), store = std::move(store),
                                              run = std::move(run), fromNewest] {
        auto walk = DBSyncPullPosition::load(user.userID, type).value_or(PullWalk::from(startID()));
        if (fromNewest && walk.side() == PullWalk::Side::Before) walk = PullWalk::from(0);
        pullPages(user, type, walk, run, kMostPages, store);
    });
}

void VLSyncUtils::pullPages(const VLSyncUser& user, const std::string& type, PullWalk walk,
                            std::shared_ptr<PullRun> run, int pagesLeft, PageStore store) {
    const std::string maxID = std::to_string(walk.nextMaxID());
    post(kGetPath, user, {{"type", type}, {"max_id", maxID}, {"count", kPullCount}, {"obj_uid", user.userID}}, {},
         [user, type, walk, run, pagesLeft, store](const std::optional<std::string>& body) {
             if (!body) {
                 finishPull(run, false);
                 return;
             }
             // Stored on the database's own thread, with the walk's position,
             // in one transaction: a page is kept whole or not at all.
             struct Outcome {
                 PullWalk walk;
                 std::optional<PullWalk::Step> step;
                 std::vector<std::shared_ptr<DBDownloadItem>> downloads;
             };
             auto outcome = std::make_shared<Outcome>(Outcome{walk, std::nullopt, {}});
             DatabaseQueue::inTransactionAsync(
                 VelmoDatabase::queue(),
                 [outcome, user, type, store, body = *body](SQLite::Database& db, bool& rollback) {
                     auto page = store(body, user.userID, db);
                     if (!page || !page->allKept) {
                         rollback = true;
                         return;
                     }
                     outcome->step = outcome->walk.take(page->ids, page->listed, VLSyncPayload::kMostPulled);
                     outcome->downloads = std::move(page->downloads);
                     DBSyncPullPosition::save(user.userID, type, outcome->walk, db);
                     // A page shorter than asked ends the list, and so does one
                     // that did not move past what was read: the rest cannot be
                     // reached by asking again.
                     if (*outcome->step == PullWalk::Step::Ended) DBSyncPulledMark::mark(user.userID, type, db);
                 },
                 [outcome, user, type, run, pagesLeft, store](bool committed) {
                     if (!committed || !outcome->step) {
                         finishPull(run, false);
                         return;
                     }
                     handOver(outcome->downloads);
                     if (*outcome->step == PullWalk::Step::Ended) {
                         finishPull(run, true);
                         return;
                     }
                     // The list goes on past the page, for the same user only;
                     // one page too many is left to the next start, which goes
                     // on from the position kept.
                     auto now = currentUser();
                     if (!now || now->userID != user.userID || pagesLeft <= 1) {
                         finishPull(run, false);
                         return;
                     }
                     pullPages(*now, type, outcome->walk, run, pagesLeft - 1, store);
                 });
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
    settleUncertainPushes(DBHistory2Item::kManualTable, kManualType, Operation::PushManual);
    settleUncertainPushes(DBHistory2Item::kAutoTable, kAutoType, Operation::PushAuto);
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

void VLSyncUtils::settleUncertainPushes(const char* table, const char* type, Operation push) {
    auto user = currentUser();
    if (!user || HistoryPushMarks::answerUnknown(table, user->userID, *VelmoDatabase::queue()).empty()) return;
    pullHistory(
        table, type,
        [table = std::string(table), type, push, userID = user->userID](bool readToEnd, std::uint64_t pullBegan) {
            // Not read to its end: whether they arrived is still unknown, and
            // a later start asks again.
            if (!readToEnd) return;
            {
                // A push sent after the pull began may have arrived behind it.
                std::lock_guard guard(pushStepsMutex);
                if (isInFlight(push) || lastPushSentAt[table] > pullBegan) return;
            }
            // The list read to its end did not have them: they never arrived.
            const auto unheard = HistoryPushMarks::answerUnknown(table, userID, *VelmoDatabase::queue());
            if (unheard.empty() || !HistoryPushMarks::markUnsent(table, unheard, *VelmoDatabase::queue())) return;
            auto now = currentUser();
            if (now && now->userID == userID) pushHistory(table.c_str(), type, push);
        },
        /*fromNewest=*/true);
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
    startPull(
        *user, kDownloadType,
        [userID = user->userID] { return std::stoll(DBDownloadItem::getDownloadMaxServerIDwithUserID(userID)); },
        &VLSyncUtils::storePulledDownloads, nullptr, false);
}

std::optional<VLSyncUtils::StoredPage> VLSyncUtils::storePulledDownloads(const std::string& body,
                                                                         const std::string& userID,
                                                                         SQLite::Database& db) {
    auto page = VLSyncPayload::pulledEntries(body);
    if (!page) return std::nullopt;
    StoredPage stored{true, page->listed, {}, {}};
    for (const auto& entry : page->entries) {
        // The download record keeps a 32-bit id; a larger one would wrap into
        // the markers for "never sent" and "pushed from here".
        if (entry.id > std::numeric_limits<std::int32_t>::max()) continue;
        stored.ids.push_back(entry.id);
        auto item = std::make_shared<DBDownloadItem>();
        item->serverID = static_cast<std::int32_t>(entry.id);
        item->md5sum = entry.md5sum;
        item->title = entry.title;
        item->artist = entry.artist;
        item->time = entry.timestamp;
        item->removed = 0;
        item->userID = userID;
        item->state = DBDownloadItem::kStateDownloaded;
        // A song already in the table stays as it is; any other refusal loses the page.
        if (!DBDownloadItem::storePulled(*item, db)) stored.allKept = false;
        // Listed as local music only when the file is on this device.
        DBLocalItem::addToLocalWithMD5(entry.md5sum, entry.title, "", entry.artist,
                                       DownloadFileLocation::pathForDownloadedFileWithTitle(item->title, item->artist)
                                           .string(),
                                       db);
        stored.downloads.push_back(std::move(item));
    }
    return stored;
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
