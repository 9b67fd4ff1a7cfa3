/*
 * Keeps every download record of the process in three views: allEntrys_ keyed by song md5, plus
 * the downloading and downloaded lists, newest first. Commands start, pause, resume, remove and
 * re-download records; each record has one reused VelmoDownloadJob whose reports come back through
 * the delegate overrides, which set the record's state, write the table "download" and tell
 * listening screens through tellChanged or tellProgress. A single removal writes synchronously,
 * while a removal of several takes the records out of the lists at once, marks them removed in one
 * background transaction and puts them back where they stood if it is refused.
 */
#include "services/VelmoDownloadManager.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "common/NotKeptAlert.h"
#include "platform/foundation/NotificationCenter.h"
#include "player/LyricLoader.h"
#include "storage/DBLocalItem.h"
#include "storage/DatabaseQueue.h"
#include "storage/DownloadFileLocation.h"
#include "storage/VLSyncUtils.h"
#include "storage/VelmoCache.h"
#include "storage/VelmoDatabase.h"

namespace {

std::mutex instanceMutex;
// Created on first use and dropped again only by relaunchForTests.
std::shared_ptr<VelmoDownloadManager> instance;  // guarded by instanceMutex

}  // namespace

std::shared_ptr<VelmoDownloadManager> VelmoDownloadManager::sharedInstance() {
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (!instance) {
        instance = std::make_shared<VelmoDownloadManager>(Private{});
        // Songs the download-list synchronisation pulls join the finished list.
        VLSyncUtils::setSyncDownloadedHandler([](const std::shared_ptr<DBDownloadItem>& item) {
            // Looked up on each call rather than captured, so a synchronisation after
            // relaunchForTests reaches the current instance.
            VelmoDownloadManager::sharedInstance()->addSyncDownloaded(item);
        });
    }
    return instance;
}

void VelmoDownloadManager::relaunchForTests() {
    std::shared_ptr<VelmoDownloadManager> old;
    {
        std::lock_guard<std::mutex> lock(instanceMutex);
        // The instance is swapped out under the lock and its jobs stopped outside it; stopped jobs
        // report nothing to the old manager, which ends with its last holder.
        old = std::exchange(instance, nullptr);
    }
    if (!old) return;
    for (auto& [md5, item] : old->allEntrys_)
        if (item->job) item->job->reqRemove();
}

VelmoDownloadManager::VelmoDownloadManager(Private) { load(); }

void VelmoDownloadManager::load() {
    // Unfinished downloads come back paused and wait for the user.
    downloadingEntrys_ = DBDownloadItem::getAllDownloading();
    downloadedEntrys_ = DBDownloadItem::getAllDownloaded();
    // A song in both lists ends up mapped to its downloaded record, as that list is entered
    // second; records without md5 are listed but not mapped.
    for (auto* list : {&downloadingEntrys_, &downloadedEntrys_})
        for (auto& item : *list)
            if (item->md5sum) allEntrys_[*item->md5sum] = item;
}

std::filesystem::path VelmoDownloadManager::pathForDownloadedFileWithTitle(const std::optional<std::string>& title,
                                                                           const std::optional<std::string>& artist) {
    return DownloadFileLocation::pathForDownloadedFileWithTitle(title, artist);
}

std::filesystem::path VelmoDownloadManager::pathForDownloadedFile(const DBDownloadItem& item) {
    return pathForDownloadedFileWithTitle(item.title, item.artist);
}

void VelmoDownloadManager::deleteDownloadedFile(const DBDownloadItem& item) {
    std::error_code ec;
    // The error_code overload keeps a missing file or a failed delete from throwing.
    std::filesystem::remove(pathForDownloadedFile(item), ec);
}

VelmoDownloadManager::Entry VelmoDownloadManager::entryFor(const std::optional<std::string>& md5sum) const {
    if (!md5sum) return nullptr;
    auto it = allEntrys_.find(*md5sum);
    return it == allEntrys_.end() ? nullptr : it->second;
}

bool VelmoDownloadManager::isHeld(const Entry& item) const {
    // Held means the song's key is taken, by this record or by another record for the same song.
    return item && item->md5sum && allEntrys_.count(*item->md5sum) > 0;
}

void VelmoDownloadManager::eraseFrom(std::vector<Entry>& list, const Entry& item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

void VelmoDownloadManager::ensureJob(const Entry& item) {
    // One job per record, reused across pause and resume so a paused fetch or transfer continues
    // rather than restarts; the manager is passed weakly, so jobs do not keep it alive.
    if (!item->job)
        item->job = VelmoDownloadJob::initWithDelegate(std::weak_ptr<VelmoDownloadDelegate>(shared_from_this()), item);
}

void VelmoDownloadManager::prefetchLyric(const Entry& item) {
    // Nothing is fetched when the song's lyric is already cached.
    if (!item->md5sum || VelmoCache::globalCache()->hasCacheForKey(*item->md5sum)) return;
    // The loader keeps itself alive while it works and fills the cache.
    LyricLoader::create()->loadLyric(item->md5sum);
}

void VelmoDownloadManager::start(const Entry& item) {
    // A record without a song key cannot be kept apart from others: refused.
    if (!item || !item->md5sum || isHeld(item)) return;
    // The row is not written here but when the job reports waiting, or ends at once because the
    // file exists.
    allEntrys_[*item->md5sum] = item;
    downloadingEntrys_.insert(downloadingEntrys_.begin(), item);
    ensureJob(item);
    item->job->startDownload();
    prefetchLyric(item);
}

void VelmoDownloadManager::pause(const Entry& item) {
    if (!isHeld(item)) return;
    // Only a running or waiting download can be paused; the state changes when the job reports
    // onPause.
    if (item->state != DBDownloadItem::kStateDownloading && item->state != DBDownloadItem::kStateWaiting) return;
    if (item->job) item->job->reqPause();
}

void VelmoDownloadManager::resume(const Entry& item) {
    if (!isHeld(item)) return;
    // Resuming goes through startDownload, so a file already on disk finishes at once.
    if (item->state != DBDownloadItem::kStateStopped && item->state != DBDownloadItem::kStatePaused) return;
    ensureJob(item);
    item->job->startDownload();
}

bool VelmoDownloadManager::markRemoved(const Entry& item) {
    item->removed = 1;
    // The flag is set before the write and undone when the store refuses, so memory and table
    // agree.
    if (DBDownloadItem::markDownloadItemRemoved(*item)) return true;
    item->removed = 0;
    return false;
}

void VelmoDownloadManager::remove(const Entry& item) {
    if (!isHeld(item)) return;
    // The row is marked first: one the store refused keeps its download and file.
    if (!markRemoved(item)) {
        tellChanged(NotKeptAlert::changeError());
        return;
    }
    // onRemove does not touch the lists, so the record leaves the map and its list here first.
    allEntrys_.erase(*item->md5sum);
    // A finished song loses its file; an unfinished one has its job stopped, which deletes the
    // partial data.
    if (item->state == DBDownloadItem::kStateDownloaded) {
        eraseFrom(downloadedEntrys_, item);
        deleteDownloadedFile(*item);
    } else {
        eraseFrom(downloadingEntrys_, item);
        if (item->job) item->job->reqRemove();
    }
    onRemove(item);
}

void VelmoDownloadManager::reDownload(const Entry& item) {
    if (!isHeld(item)) return;
    // The stopped state is written before the record moves to the front of the downloading list;
    // when its file is still on disk, startDownload reports the end at once and onEnd moves it
    // back to the finished list.
    item->state = DBDownloadItem::kStateStopped;
    DBDownloadItem::updateDownloadItemDownloadState(*item);
    eraseFrom(downloadedEntrys_, item);
    eraseFrom(downloadingEntrys_, item);
    downloadingEntrys_.insert(downloadingEntrys_.begin(), item);
    ensureJob(item);
    item->job->startDownload();
    prefetchLyric(item);
}

void VelmoDownloadManager::reDownload(const std::optional<std::string>& md5sum,
                                      const std::optional<std::string>& title,
                                      const std::optional<std::string>& artist) {
    // A held song is re-downloaded with its own record; otherwise a new record with just md5,
    // title and artist goes through start, which refuses a missing md5.
    if (auto held = entryFor(md5sum)) {
        reDownload(held);
        return;
    }
    auto item = std::make_shared<DBDownloadItem>();
    item->md5sum = md5sum;
    item->title = title;
    item->artist = artist;
    start(item);
}

void VelmoDownloadManager::resumeAll() {
    // Iterates a copy: a resume can end at once through onEnd, which erases from
    // downloadingEntrys_.
    auto copy = downloadingEntrys_;
    for (auto& item : copy) resume(item);
}

void VelmoDownloadManager::pauseAll() {
    // Copied as well, since listeners told of a pause may call back into the manager.
    auto copy = downloadingEntrys_;
    for (auto& item : copy) pause(item);
}

std::vector<VelmoDownloadManager::Placed> VelmoDownloadManager::takeOut(const std::vector<Entry>& given,
                                                                       std::vector<Entry>& list) {
    std::vector<Placed> taken;
    for (const auto& item : given) {
        if (!item) continue;
        auto at = std::find(list.begin(), list.end(), item);
        if (at == list.end()) continue;
        // The index is the record's place before this call took anything out, for records given in
        // list order: from [A,B,C,D] taking B then D gives 1, then 2 + 1 = 3, and putBack
        // reinserting in that order restores [A,B,C,D].
        taken.push_back({std::size_t(at - list.begin()) + taken.size(), item, item->state});
        list.erase(at);
        if (item->md5sum) allEntrys_.erase(*item->md5sum);
        // The removed flag is set in memory only; markRemovedThen writes the rows.
        item->removed = 1;
    }
    return taken;
}

void VelmoDownloadManager::putBack(const std::vector<Placed>& taken, std::vector<Entry>& list) {
    for (const auto& placed : taken) {
        const auto& item = placed.item;
        item->removed = 0;
        // A song held again meanwhile (downloaded anew) keeps its new record.
        if (item->md5sum && allEntrys_.count(*item->md5sum)) continue;
        if (item->md5sum) allEntrys_[*item->md5sum] = item;
        // Indexes beyond the current end are clamped, so a list that shrank meanwhile takes the
        // record at its end.
        list.insert(list.begin() + std::ptrdiff_t(std::min(placed.index, list.size())), item);
    }
}

void VelmoDownloadManager::markRemovedThen(const std::vector<Placed>& taken, bool withLocalRows,
                                           std::function<void(VelmoDownloadManager&, bool committed)> then) {
    std::vector<std::optional<std::string>> md5sums;
    // Only song keys cross to the database queue; the records stay on the main thread.
    for (const auto& placed : taken) md5sums.push_back(placed.item->md5sum);
    std::weak_ptr<VelmoDownloadManager> weak = weak_from_this();
    DatabaseQueue::inTransactionAsync(
        VelmoDatabase::queue(),
        [md5sums, withLocalRows](SQLite::Database& db, bool& rollback) {
            // One refused write rolls the whole transaction back, so every row is marked removed
            // (and, with local rows, dropped from local) or none is.
            if (!DBDownloadItem::markDownloadItemsRemoved(md5sums, db) ||
                (withLocalRows && !DBLocalItem::removeSongsFromLocal(md5sums, db)))
                rollback = true;
        },
        [weak, then = std::move(then)](bool committed) {
            // When the manager is gone by then, as after relaunchForTests, the result is dropped.
            if (auto self = weak.lock()) then(*self, committed);
        });
}

void VelmoDownloadManager::removeDownloading(const std::vector<Entry>& given) {
    // One action's rows are one transaction on the database's queue: all of
    // them are removed or none, and the main thread does not wait for it.
    // The list shows them gone and their downloads stop at once.
    auto taken = takeOut(std::vector<Entry>(given), downloadingEntrys_);
    for (const auto& placed : taken)
        if (placed.item->job) placed.item->job->reqRemove();
    // Listeners are told even when none of the given records was listed.
    tellChanged(std::nullopt);
    if (taken.empty()) return;
    markRemovedThen(taken, false, [taken](VelmoDownloadManager& self, bool committed) {
        if (committed) return;
        // Refused: the rows stay, and what was downloading goes on.
        self.putBack(taken, self.downloadingEntrys_);
        for (const auto& placed : taken) {
            // Records that putBack skipped because a newer record holds their song are left alone.
            if (self.entryFor(placed.item->md5sum) != placed.item) continue;
            // The old job was removed and stays silent, so a fresh one is made; only records that
            // were downloading or waiting restart, while paused and stopped ones get a job when
            // resumed.
            placed.item->job.reset();
            if (placed.state == DBDownloadItem::kStateDownloading || placed.state == DBDownloadItem::kStateWaiting) {
                self.ensureJob(placed.item);
                placed.item->job->startDownload();
            }
        }
        self.tellChanged(NotKeptAlert::changeError());
    });
}

void VelmoDownloadManager::removeDownloaded(const std::vector<Entry>& given) {
    // As above; the files and the local rows go with the rows: a refused
    // removal keeps every song listed, with its file.
    auto taken = takeOut(std::vector<Entry>(given), downloadedEntrys_);
    tellChanged(std::nullopt);
    if (taken.empty()) {
        // With nothing taken out, the download sync still runs.
        VLSyncUtils::deleteDownload();
        return;
    }
    markRemovedThen(taken, true, [taken](VelmoDownloadManager& self, bool committed) {
        if (!committed) {
            self.putBack(taken, self.downloadedEntrys_);
            self.tellChanged(NotKeptAlert::changeError());
            return;
        }
        // A song downloaded anew meanwhile has its file back: it stays.
        for (const auto& placed : taken)
            if (!self.entryFor(placed.item->md5sum)) deleteDownloadedFile(*placed.item);
        VLSyncUtils::deleteDownload();
    });
}

void VelmoDownloadManager::removeAllDownloading() { removeDownloading(std::vector<Entry>(downloadingEntrys_)); }
void VelmoDownloadManager::removeAllDownloaded() { removeDownloaded(std::vector<Entry>(downloadedEntrys_)); }

void VelmoDownloadManager::addSyncDownloaded(const Entry& item) {
    // Like start, this ignores a record without md5 or for a held song; an accepted one goes to
    // the front of the finished list with no write and no job.
    if (!item || !item->md5sum || isHeld(item)) return;
    allEntrys_[*item->md5sum] = item;
    downloadedEntrys_.insert(downloadedEntrys_.begin(), item);
    tellChanged(std::nullopt);
}

void VelmoDownloadManager::addDelegate(const std::shared_ptr<VelmoDownloadDelegate>& delegate) {
    // Null listeners are ignored; a listener added twice is told twice.
    if (delegate) delegates_.push_back(delegate);
}

void VelmoDownloadManager::removeDelegate(const std::shared_ptr<VelmoDownloadDelegate>& delegate) {
    // Drops every copy of the given listener and, on the way, any listener that has gone away.
    delegates_.erase(std::remove_if(delegates_.begin(), delegates_.end(),
                                    [&](const std::weak_ptr<VelmoDownloadDelegate>& d) {
                                        auto held = d.lock();
                                        return !held || held == delegate;
                                    }),
                     delegates_.end());
}

void VelmoDownloadManager::tellChanged(const std::optional<platform::Error>& error) {
    auto listeners = delegates_;  // a listener may leave while being told
    for (auto& weak : listeners)
        if (auto listener = weak.lock()) listener->onChanged(error);
}

void VelmoDownloadManager::tellProgress(const Entry& item) {
    auto listeners = delegates_;
    for (auto& weak : listeners)
        if (auto listener = weak.lock()) listener->onProgress(item);
}

// A job's own change report is passed on without its error.
void VelmoDownloadManager::onChanged(const std::optional<platform::Error>&) { tellChanged(std::nullopt); }

void VelmoDownloadManager::onStart(const Entry& item) {
    item->state = DBDownloadItem::kStateDownloading;
    DBDownloadItem::updateDownloadItemDownloadState(*item);
    tellChanged(std::nullopt);
}

// A resume is recorded like a start: state downloading, written to the table.
void VelmoDownloadManager::onResume(const Entry& item) { onStart(item); }

void VelmoDownloadManager::onPause(const Entry& item) {
    item->state = DBDownloadItem::kStatePaused;
    DBDownloadItem::updateDownloadItemDownloadState(*item);
    tellChanged(std::nullopt);
}

void VelmoDownloadManager::onRemove(const Entry& item) {
    item->state = DBDownloadItem::kStateStopped;
    // Clears the map entry, marks the row removed and drops the song's local row, then syncs,
    // posts kLocalChangedNotification and tells listeners.
    if (item->md5sum) allEntrys_.erase(*item->md5sum);
    item->removed = 1;
    DBDownloadItem::markDownloadItemRemoved(*item);
    VelmoDatabase::removeSongFromLocal(item->md5sum);
    VLSyncUtils::deleteDownload();
    platform::NotificationCenter::defaultCenter().post(kLocalChangedNotification);
    tellChanged(std::nullopt);
}

void VelmoDownloadManager::onProgress(const Entry& item) {
    // A late report after a pause leaves the pause alone.
    if (item->state != DBDownloadItem::kStatePaused) item->state = DBDownloadItem::kStateDownloading;
    tellProgress(item);
}

void VelmoDownloadManager::onWaiting(const Entry& item) {
    item->state = DBDownloadItem::kStateWaiting;
    // A record removed earlier becomes live again; its row is inserted or revived here, since
    // start writes none.
    item->removed = 0;
    // The download goes on; the user hears that its record was refused.
    std::optional<platform::Error> refused;
    if (!DBDownloadItem::addOrReviveDownloadItem(*item)) refused = NotKeptAlert::changeError();
    tellChanged(refused);
}

void VelmoDownloadManager::onError(const Entry& item, const platform::Error& error) {
    // The record stays stopped in the downloading list, where it can be resumed, and the error
    // goes to the listeners.
    item->state = DBDownloadItem::kStateStopped;
    DBDownloadItem::updateDownloadItemDownloadState(*item);
    tellChanged(error);
}

void VelmoDownloadManager::onEnd(const Entry& item) {
    item->state = DBDownloadItem::kStateDownloaded;
    // Erasing from both lists first keeps a record from appearing twice, also when reDownload ends
    // at once.
    eraseFrom(downloadingEntrys_, item);
    eraseFrom(downloadedEntrys_, item);
    downloadedEntrys_.insert(downloadedEntrys_.begin(), item);
    // A file that was already there ends the download before any row was
    // made; the finished song still needs its row to be listed after a restart.
    item->removed = 0;
    const bool kept =
        DBDownloadItem::addOrReviveDownloadItem(*item) && DBDownloadItem::updateDownloadItemDownloadState(*item);
    // Missing fields go in as empty strings; the local row is added even when the download row was
    // refused.
    VelmoDatabase::addToLocalWithMD5(item->md5sum.value_or(""), item->title.value_or(""), item->album.value_or(""),
                                     item->artist.value_or(""), pathForDownloadedFile(*item).string());
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(kLocalChangedNotification);
    center.post(kMusicDownloadedNotification);
    // The file is there for this run; the user hears that its row was refused.
    tellChanged(kept ? std::nullopt : std::optional(NotKeptAlert::changeError()));
    // The finished download is pushed to the synchronisation after the listeners are told.
    VLSyncUtils::pushDownload();
}
