#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/SongFileLimit.h"
#include "services/VelmoDownloadDelegate.h"
#include "platform/foundation/Error.h"
#include "platform/net/FileDownloadOperation.h"
#include "platform/net/HttpClient.h"
#include "storage/DBDownloadItem.h"

// One download's work: fetch the song's stream address when the record has
// none, then transfer the file resumably to the record's download path.
// Reports go to its delegate (the manager). Main thread only.
class VelmoDownloadJob : public std::enable_shared_from_this<VelmoDownloadJob> {
public:
    static constexpr const char* kStreamLinkPath = "zorvekData/getmp3Link.php";
    // The largest song file taken; a streamed song keeps to the same.
    static constexpr std::int64_t kMaxSongFileBytes = platform::kMaxSongFileBytes;

    static std::shared_ptr<VelmoDownloadJob> initWithDelegate(std::weak_ptr<VelmoDownloadDelegate> delegate,
                                                              const std::shared_ptr<DBDownloadItem>& item);

    void startDownload();
    void reqPause();
    // Stops everything; the job reports nothing afterwards.
    void reqRemove();

    int progress() const { return progress_.load(); }
    bool isRemoved() const { return remove_.load(); }
    std::uint64_t downloadedSize() const { return downloadedSize_.load(); }
    std::uint64_t totalSize() const { return totalSize_.load(); }
    bool hasFetchOp() const { return fetchOp_ != nullptr; }
    const std::shared_ptr<platform::FileDownloadOperation>& downloadOp() const { return downloadOp_; }

    // Bytes per range request of the transfer (tests use small pieces).
    static void setTransferChunkSize(std::int64_t bytes);

    struct Private {};
    explicit VelmoDownloadJob(Private) {}

private:
    void fetchUrl();
    void onFetchSuccess(const std::string& bytes);
    void onFetchError(const platform::Error& error);
    void download(const std::string& url);
    void onTransferProgress(std::int64_t received, std::int64_t expected);
    void onTransferEnd(const std::optional<platform::HttpError>& error);
    std::shared_ptr<VelmoDownloadDelegate> liveDelegate() const;

    std::weak_ptr<DBDownloadItem> entry_;
    std::weak_ptr<VelmoDownloadDelegate> delegate_;
    std::atomic<int> progress_{0};
    std::atomic<bool> remove_{false};
    std::shared_ptr<platform::HttpRequest> fetchOp_;
    // A fetch paused while in flight keeps running; its outcome waits here
    // until the job resumes, so resuming continues that request.
    bool fetchPaused_ = false;
    std::function<void()> parkedFetch_;
    std::shared_ptr<platform::FileDownloadOperation> downloadOp_;
    std::atomic<std::uint64_t> downloadedSize_{0};
    std::atomic<std::uint64_t> totalSize_{0};
};
