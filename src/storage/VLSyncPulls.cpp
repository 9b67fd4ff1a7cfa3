// The pulls of VLSyncUtils: the walks through a list's pages, each answer
// stored off the main thread, and the look-up that reads what is new.
#include "storage/VLSyncUtils.h"

#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "storage/DBDownloadItem.h"
#include "storage/DBHistory2Item.h"
#include "storage/DBLocalItem.h"
#include "storage/DBSyncPullPosition.h"
#include "storage/DBSyncPulledMark.h"
#include "storage/DatabaseQueue.h"
#include "storage/DownloadFileLocation.h"
#include "storage/PulledHistoryRows.h"
#include "storage/VLSyncPayload.h"
#include "storage/VelmoDatabase.h"

namespace {

// The pulls on their way, by user and list type; an entry whose run has
// gone (its last step ended, or its answer can no longer come) or finished
// is none.
std::mutex pullsMutex;
std::map<std::pair<std::string, std::string>, std::weak_ptr<void>> pullsOnTheirWay;  // guarded by pullsMutex

static_assert(std::string_view(VLSyncUtils::kPullCount) == "100" && VLSyncPayload::kMostPulled == 100,
              "a pull keeps no more entries than it asks for");

}  // namespace

// One pull of one list for one user, from its first request to its end.
// The requests' and the store's callbacks hold it.
struct VLSyncUtils::PullRun {
    bool finished = false;                    // guarded by pullsMutex
    std::vector<VLSyncUtils::PullDone> then;  // guarded by pullsMutex
    // A look-up's answers read above what it has yet to reach: kept only
    // with the page that reaches it. Stored at once, they would raise the
    // highest id held over entries not read yet, and a look-up that stopped
    // there would leave those below every later one. Kept read, with the
    // bytes of their answers counted. Touched by one step of the run at a
    // time.
    std::vector<VLSyncUtils::PageWrite> unkept;
    std::size_t unkeptBytes = 0;
};

// The download manager gets every pulled song, and the user's counts are
// told once per song, on the main thread.
void VLSyncUtils::handOver(const std::vector<std::shared_ptr<DBDownloadItem>>& items) {
    auto handler = downloadedHandler();
    for (const auto& item : items) {
        if (handler) handler(item);
        platform::NotificationCenter::defaultCenter().post(kNotificationUpdateUserSubInfo);
    }
}

bool VLSyncUtils::isPulling() {
    std::lock_guard guard(pullsMutex);
    for (const auto& [key, running] : pullsOnTheirWay)
        if (auto run = std::static_pointer_cast<PullRun>(running.lock()); run && !run->finished) return true;
    return false;
}

std::shared_ptr<VLSyncUtils::PullRun> VLSyncUtils::beginPull(const std::string& userID, const std::string& type,
                                                             PullDone ifRunning, PullDone ifNew) {
    std::lock_guard guard(pullsMutex);
    auto& running = pullsOnTheirWay[{userID, type}];
    if (auto run = std::static_pointer_cast<PullRun>(running.lock()); run && !run->finished) {
        if (ifRunning) run->then.push_back(std::move(ifRunning));
        return nullptr;
    }
    auto run = std::make_shared<PullRun>();
    if (ifNew) run->then.push_back(std::move(ifNew));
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
    for (const auto& done : then) done(readToEnd);
}

// --- history -----------------------------------------------------------------------

void VLSyncUtils::pullManualHistory() { pullHistory(DBHistory2Item::kManualTable, kManualType); }
void VLSyncUtils::pullAutoHistory() { pullHistory(DBHistory2Item::kAutoTable, kAutoType); }

VLSyncUtils::PageStore VLSyncUtils::historyStore(const std::string& table) {
    return [table](const std::string& body, const std::string& userID) {
        return preparePulledHistory(table, body, userID);
    };
}

void VLSyncUtils::pullHistory(const char* table, const char* type, PullDone then) {
    auto user = currentUser();
    if (!user) return;
    startPull(
        *user, type,
        [table = std::string(table), userID = user->userID, type = std::string(type)]() -> Walk {
            return DBSyncPullPosition::load(userID, type)
                .value_or(PullWalk::from(std::stoll(VelmoDatabase::getHistoryServerMaxID(table, userID))));
        },
        historyStore(table), then, then);
}

void VLSyncUtils::lookUpHistory(const char* table, const char* type, LookedUp then) {
    auto user = currentUser();
    if (!user) {
        then(false);
        return;
    }
    // Below the ids held, only a list read to its end once is known: until
    // then the pull goes on first.
    if (!DBSyncPulledMark::isMarked(user->userID, type)) {
        pullHistory(table, type, [table, type, then](bool readToEnd) {
            if (readToEnd)
                lookUpHistory(table, type, then);
            else
                then(false);
        });
        return;
    }
    // A pull on its way may have begun before what is looked for arrived:
    // the look-up reads afresh once it ends.
    startPull(
        *user, type,
        [table = std::string(table), userID = user->userID, type = std::string(type)]() -> Walk {
            const auto kept = DBSyncPullPosition::load(userID, type);
            return RecentEntriesWalk(std::stoll(VelmoDatabase::getHistoryServerMaxID(table, userID)),
                                     kept ? kept->side() : PullWalk::Side::Unknown);
        },
        historyStore(table), [table, type, then](bool) { lookUpHistory(table, type, then); },
        [then](bool readToEnd) { then(readToEnd); });
}

std::optional<VLSyncUtils::PageWrite> VLSyncUtils::preparePulledHistory(const std::string& table,
                                                                        const std::string& body,
                                                                        const std::string& userID) {
    auto read = VLSyncPayload::pulledHistoryEntries(body);
    if (!read) return std::nullopt;
    auto page = std::make_shared<const VLSyncPayload::PulledPage>(std::move(*read));
    return [table, userID, page](SQLite::Database& db) {
        StoredPage stored{true, page->listed, {}, {}};
        for (const auto& entry : page->entries) {
            stored.ids.push_back(entry.id);
            if (!PulledHistoryRows::store(db, table, entry.timestamp, entry.id, entry.md5sum,
                                          PulledHistoryRows::answerFor(entry.md5sum, entry.title, entry.artist),
                                          userID))
                stored.allKept = false;
        }
        return stored;
    };
}

// --- the walk ------------------------------------------------------------------------

void VLSyncUtils::startPull(const VLSyncUser& user, const std::string& type, std::function<Walk()> walkFrom,
                            PageStore store, PullDone ifRunning, PullDone ifNew) {
    // The same pull twice at once would ask every page twice.
    auto run = beginPull(user.userID, type, std::move(ifRunning), std::move(ifNew));
    if (!run) return;
    // Where to start is read off the main thread too: the database's queue
    // may be storing another list's page.
    platform::DispatchQueue::global()->async(
        [user, type, walkFrom = std::move(walkFrom), store = std::move(store), run = std::move(run)] {
            pullPages(user, type, walkFrom(), run, kMostPages, store);
        });
}

void VLSyncUtils::pullPages(const VLSyncUser& user, const std::string& type, Walk walk, std::shared_ptr<PullRun> run,
                            int pagesLeft, PageStore store) {
    const std::string maxID = std::to_string(std::visit([](const auto& w) { return w.nextMaxID(); }, walk));
    post(kGetPath, user, {{"type", type}, {"max_id", maxID}, {"count", kPullCount}, {"obj_uid", user.userID}}, {},
         [user, type, walk, run, pagesLeft, store](const std::optional<std::string>& body) {
             if (!body) {
                 finishPull(run, false);
                 return;
             }
             // The answer arrives on the main thread; it is read on a worker,
             // so the database's queue only stores what was read.
             platform::DispatchQueue::global()->async([user, type, walk, run, pagesLeft, store, body = *body] {
                 storePage(user, type, walk, run, pagesLeft, store, store(body, user.userID), body.size());
             });
         });
}

void VLSyncUtils::storePage(const VLSyncUser& user, const std::string& type, Walk walk, std::shared_ptr<PullRun> run,
                            int pagesLeft, PageStore store, std::optional<PageWrite> write, std::size_t bodyBytes) {
    if (!write) {
        platform::DispatchQueue::main()->async([run] { finishPull(run, false); });
        return;
    }
    // Stored on the database's own thread, with the walk's position, in one
    // transaction: a page is kept whole or not at all.
    struct Outcome {
        Walk walk;
        std::optional<PullWalk::Step> step;
        std::vector<std::shared_ptr<DBDownloadItem>> downloads;
        bool unkept = false;  // a look-up's page held back, rolled back on purpose
    };
    auto outcome = std::make_shared<Outcome>(Outcome{std::move(walk), std::nullopt, {}, false});
    DatabaseQueue::inTransactionAsync(
        VelmoDatabase::queue(),
        [outcome, user, type, run, bodyBytes, write = std::move(*write)](SQLite::Database& db, bool& rollback) {
            auto page = write(db);
            if (!page.allKept) {
                rollback = true;
                return;
            }
            outcome->step = std::visit(
                [&](auto& w) { return w.take(page.ids, page.listed, VLSyncPayload::kMostPulled); }, outcome->walk);
            outcome->downloads = std::move(page.downloads);
            // Only a pull keeps its position and marks its list; a look-up
            // reads above what is held and leaves both.
            if (auto* pull = std::get_if<PullWalk>(&outcome->walk)) {
                DBSyncPullPosition::save(user.userID, type, *pull, db);
                // A page shorter than asked ends the list, and so does one
                // that did not move past what was read: the rest cannot be
                // reached by asking again.
                if (*outcome->step == PullWalk::Step::Ended) DBSyncPulledMark::mark(user.userID, type, db);
            } else if (const auto* lookUp = std::get_if<RecentEntriesWalk>(&outcome->walk)) {
                // Going up from what is held, each page joins it; else the
                // pages wait for the one that ends.
                if (*outcome->step == PullWalk::Step::Next && lookUp->side() != PullWalk::Side::After) {
                    // Real pages are tens of kilobytes; answers that would
                    // hold more end the look-up unread.
                    if (run->unkeptBytes + bodyBytes > kMostUnkeptBytes) {
                        outcome->step.reset();
                        rollback = true;
                        return;
                    }
                    run->unkeptBytes += bodyBytes;
                    run->unkept.push_back(write);
                    outcome->unkept = true;
                    rollback = true;
                    return;
                }
                for (const auto& earlier : run->unkept) {
                    if (!earlier(db).allKept) {
                        outcome->step.reset();
                        rollback = true;
                        return;
                    }
                }
            }
        },
        [outcome, user, type, run, pagesLeft, store](bool committed) {
            if (committed) {
                run->unkept.clear();
                run->unkeptBytes = 0;
            }
            if ((!committed && !outcome->unkept) || !outcome->step) {
                finishPull(run, false);
                return;
            }
            handOver(outcome->downloads);
            if (*outcome->step == PullWalk::Step::Ended) {
                finishPull(run, true);
                return;
            }
            // The list goes on past the page, for the same user only; one
            // page too many is left to the next start, which goes on from
            // the position kept.
            auto now = currentUser();
            if (!now || now->userID != user.userID || pagesLeft <= 1) {
                finishPull(run, false);
                return;
            }
            pullPages(*now, type, outcome->walk, run, pagesLeft - 1, store);
        });
}

void VLSyncUtils::pullListsNotYetPulled() {
    auto user = currentUser();
    if (!user) return;
    if (!DBSyncPulledMark::isMarked(user->userID, kManualType)) pullManualHistory();
    if (!DBSyncPulledMark::isMarked(user->userID, kAutoType)) pullAutoHistory();
    if (!DBSyncPulledMark::isMarked(user->userID, kDownloadType)) pullDownload();
}

// --- downloads -----------------------------------------------------------------------

void VLSyncUtils::pullDownload() {
    auto user = currentUser();
    if (!user) return;
    startPull(
        *user, kDownloadType,
        [userID = user->userID]() -> Walk {
            return DBSyncPullPosition::load(userID, kDownloadType)
                .value_or(PullWalk::from(std::stoll(DBDownloadItem::getDownloadMaxServerIDwithUserID(userID))));
        },
        &VLSyncUtils::preparePulledDownloads, nullptr, nullptr);
}

std::optional<VLSyncUtils::PageWrite> VLSyncUtils::preparePulledDownloads(const std::string& body,
                                                                          const std::string& userID) {
    auto read = VLSyncPayload::pulledEntries(body);
    if (!read) return std::nullopt;
    auto page = std::make_shared<const VLSyncPayload::PulledPage>(std::move(*read));
    return [userID, page](SQLite::Database& db) {
        StoredPage stored{true, page->listed, {}, {}};
        for (const auto& entry : page->entries) {
            // The download record keeps a 32-bit id; a larger one would wrap
            // into the markers for "never sent" and "pushed from here".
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
            // A song already in the table stays as it is; any other refusal
            // loses the page.
            if (!DBDownloadItem::storePulled(*item, db)) stored.allKept = false;
            // Listed as local music only when the file is on this device.
            DBLocalItem::addToLocalWithMD5(
                entry.md5sum, entry.title, "", entry.artist,
                DownloadFileLocation::pathForDownloadedFileWithTitle(item->title, item->artist).string(), db);
            stored.downloads.push_back(std::move(item));
        }
        return stored;
    };
}
