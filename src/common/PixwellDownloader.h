#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/PixwellDownloaderOperation.h"
#include "common/PixwellFetchURLOperation.h"
#include "common/PixwellOperationQueue.h"

// The image loader's one downloader. Two downloads run at a time and the
// newest request goes first; a download of an address is shared by every
// request waiting for it. Album-art addresses of the web API answer with the
// address of the image rather than the image, so a download of one is
// preceded by a resolution step that re-points it.
class PixwellDownloader {
public:
    using Progress = PixwellDownloaderOperation::Progress;
    using Completed = PixwellDownloaderOperation::Completed;

    static constexpr const char* kErrorDomain = "PixwellErrorDomain";
    static constexpr double kDefaultTimeoutSeconds = 15;
    static constexpr int kDefaultMaxConcurrentDownloads = 2;
    // What image requests invite: the formats decoded (PNG, JPEG, GIF).
    static constexpr const char* kImageAccept = "image/png,image/jpeg,image/gif";

    static PixwellDownloader& sharedDownloader();

    // The download made for url, or nullptr when one is already under way
    // (the request joins it) or url is empty (completed at once, with no
    // image, no error and finished false). Callbacks run on the main thread.
    // wanted (any thread; empty: always) says whether the request still
    // waits: a picture that no request waits for any more stops decoding.
    using Wanted = std::function<bool()>;
    std::shared_ptr<PixwellDownloaderOperation> downloadImageWithURL(const std::string& url, unsigned options,
                                                                     Progress progress, Wanted wanted,
                                                                     Completed completed);
    std::shared_ptr<PixwellDownloaderOperation> downloadImageWithURL(const std::string& url, unsigned options,
                                                                     Progress progress, Completed completed) {
        return downloadImageWithURL(url, options, std::move(progress), nullptr, std::move(completed));
    }

    void setValue(std::optional<std::string> value, const std::string& field);
    std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;
    void setMaxConcurrentDownloads(int count) { queue_->setMaxConcurrentOperationCount(count); }
    int maxConcurrentDownloads() const { return queue_->maxConcurrentOperationCount(); }
    // Operations added and not finished (resolution steps included).
    std::size_t currentDownloadCount() const { return queue_->operationCount(); }
    void setSuspended(bool suspended) { queue_->setSuspended(suspended); }
    // Seconds; 0 means the default 15.
    void setDownloadTimeout(double seconds) { downloadTimeout_ = seconds; }
    double downloadTimeout() const { return downloadTimeout_; }

    // Told at each step of every later download's decode that stops because
    // nobody waits (see PixwellDownloaderOperation); empty: nobody.
    void setDecodeStopObserverForTesting(PixwellDownloaderOperation::DecodeStopObserver observer) {
        std::lock_guard lock(mutex_);
        decodeStopObserver_ = std::move(observer);
    }

    // Cancels everything and forgets waiting requests and resolved answers
    // (a fresh downloader for the next test; clearing the caches).
    void reset();
    void clearResolvedAnswers() { answers_->clear(); }

private:
    PixwellDownloader();
    struct Waiting {
        Progress progress;
        Completed completed;
        Wanted wanted;
    };
    bool anyoneWaits(const std::string& url) const;
    bool releaseIfUnwanted(const std::string& url, const platform::Error& error);
    std::shared_ptr<PixwellDownloaderOperation> createOperations(const std::string& url, unsigned options);
    std::vector<Waiting> takeWaiting(const std::string& url, bool drop);

    mutable std::mutex mutex_;
    std::shared_ptr<PixwellOperationQueue> queue_;
    std::map<std::string, std::vector<Waiting>> waiting_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::weak_ptr<PixwellOperation> lastAdded_;
    double downloadTimeout_ = kDefaultTimeoutSeconds;
    std::shared_ptr<PixwellFetchURLOperation::AnswerCache> answers_;
    PixwellDownloaderOperation::DecodeStopObserver decodeStopObserver_;
};
