#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/VelmoDownloadDelegate.h"
#include "services/VelmoDownloadJob.h"
#include "storage/DBDownloadItem.h"

// The one owner of every download of the process: keeps the records in
// memory, starts, pauses, resumes and removes downloads, keeps the table
// "download" in step and tells the listening screens. Main thread only
// (sharedInstance may be called from anywhere).
class VelmoDownloadManager : public VelmoDownloadDelegate,
                             public std::enable_shared_from_this<VelmoDownloadManager> {
public:
    static constexpr const char* kLocalChangedNotification = "kLocalChangedNotify";
    static constexpr const char* kMusicDownloadedNotification = "kMusicDownloaded";

    using Entry = std::shared_ptr<DBDownloadItem>;

    static std::shared_ptr<VelmoDownloadManager> sharedInstance();
    // Tests: the next sharedInstance() starts afresh from the table, as after
    // a new start of the process. Running jobs of the old one are stopped.
    static void relaunchForTests();

    // Where a song's file lives (see DownloadFileLocation); the file may or may not exist.
    static std::filesystem::path pathForDownloadedFileWithTitle(const std::optional<std::string>& title,
                                                                const std::optional<std::string>& artist);
    static std::filesystem::path pathForDownloadedFile(const DBDownloadItem& item);
    // A missing file is no error.
    static void deleteDownloadedFile(const DBDownloadItem& item);

    const std::map<std::string, Entry>& allEntrys() const { return allEntrys_; }
    // The held record for a song, or null.
    Entry entryFor(const std::optional<std::string>& md5sum) const;
    const std::vector<Entry>& downloadingEntrys() const { return downloadingEntrys_; }
    const std::vector<Entry>& downloadedEntrys() const { return downloadedEntrys_; }

    void start(const Entry& item);
    void pause(const Entry& item);
    void resume(const Entry& item);
    void remove(const Entry& item);
    void reDownload(const Entry& item);
    void reDownload(const std::optional<std::string>& md5sum, const std::optional<std::string>& title,
                    const std::optional<std::string>& artist);
    void resumeAll();
    void pauseAll();
    void removeDownloading(const std::vector<Entry>& items);
    void removeDownloaded(const std::vector<Entry>& items);
    void removeAllDownloading();
    void removeAllDownloaded();
    void addSyncDownloaded(const Entry& item);

    void addDelegate(const std::shared_ptr<VelmoDownloadDelegate>& delegate);
    void removeDelegate(const std::shared_ptr<VelmoDownloadDelegate>& delegate);
    std::size_t delegateCount() const { return delegates_.size(); }

    // The reports of the jobs.
    void onChanged(const std::optional<platform::Error>& error) override;
    void onStart(const Entry& item) override;
    void onResume(const Entry& item) override;
    void onPause(const Entry& item) override;
    void onRemove(const Entry& item) override;
    void onProgress(const Entry& item) override;
    void onWaiting(const Entry& item) override;
    void onError(const Entry& item, const platform::Error& error) override;
    void onEnd(const Entry& item) override;

    struct Private {};
    explicit VelmoDownloadManager(Private);

private:
    void load();
    bool isHeld(const Entry& item) const;
    // Marks the record removed; false (and the item unmarked) when the store refused.
    bool markRemoved(const Entry& item);
    // A record taken out of a list by a removal of several, with where it
    // stood and its state then, to put it back when the store refuses.
    struct Placed {
        std::size_t index = 0;
        Entry item;
        std::int32_t state = 0;
    };
    std::vector<Placed> takeOut(const std::vector<Entry>& given, std::vector<Entry>& list);
    void putBack(const std::vector<Placed>& taken, std::vector<Entry>& list);
    // Marks the taken records removed (and their local rows gone) in one
    // transaction on the database's queue; then runs on the main thread
    // while the manager lives.
    void markRemovedThen(const std::vector<Placed>& taken, bool withLocalRows,
                         std::function<void(VelmoDownloadManager&, bool committed)> then);
    void ensureJob(const Entry& item);
    void prefetchLyric(const Entry& item);
    void tellChanged(const std::optional<platform::Error>& error);
    void tellProgress(const Entry& item);
    static void eraseFrom(std::vector<Entry>& list, const Entry& item);

    std::map<std::string, Entry> allEntrys_;
    std::vector<Entry> downloadingEntrys_;
    std::vector<Entry> downloadedEntrys_;
    // Listeners are held weakly: a screen that forgets to leave stays free to go.
    std::vector<std::weak_ptr<VelmoDownloadDelegate>> delegates_;
};
