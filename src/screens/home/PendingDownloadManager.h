#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/DBDownloadItem.h"
#include "platform/foundation/Error.h"

// What a screen showing a song hears from the download manager.
class PendingDownloadListener {
public:
    virtual ~PendingDownloadListener() = default;
    // The lists changed; with an error when the change failed.
    virtual void onChanged(const std::optional<platform::Error>& error) = 0;
};

// The download manager's operations the song screen uses, until the real
// manager comes with the player's library: songs handed to it are kept in
// memory as waiting entries and nothing is fetched. Main thread only.
class PendingDownloadManager {
public:
    static constexpr const char* kMusicDownloadedNotification = "kMusicDownloaded";

    // Every song ever queued, by md5sum.
    const std::map<std::string, std::shared_ptr<DBDownloadItem>>& allEntrys() const { return entries_; }
    std::shared_ptr<DBDownloadItem> entry(const std::optional<std::string>& md5sum) const;

    // A song not yet known becomes a waiting entry; a known one is ignored.
    void start(const std::shared_ptr<DBDownloadItem>& item);
    // Starts a known entry again from the beginning.
    void reDownload(const std::shared_ptr<DBDownloadItem>& item);
    // Restarts a stopped or paused entry; other states are left alone.
    void resume(const std::shared_ptr<DBDownloadItem>& item);

    void addDelegate(const std::shared_ptr<PendingDownloadListener>& delegate);
    void removeDelegate(const std::shared_ptr<PendingDownloadListener>& delegate);
    std::size_t delegateCount() const;

private:
    void changed();

    std::map<std::string, std::shared_ptr<DBDownloadItem>> entries_;
    std::vector<std::weak_ptr<PendingDownloadListener>> delegates_;
};
