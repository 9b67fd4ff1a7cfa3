/*
 * Merges image downloads by address. Each request joins a per-address waiting list under mutex_,
 * and only the first request for an address creates a download operation; that operation's
 * progress and completion callbacks fan out to everyone on the list. Album-art addresses first get
 * a low-priority resolution operation, whose text answer supplies the real image address or fails
 * the download. Operations are chained so the newest request runs before older ones, and reset
 * cancels everything and starts over with a fresh queue.
 */
#include "common/PixwellDownloader.h"

#include <algorithm>

#include "common/AlbumArtAddress.h"
#include "common/AppSettings.h"
#include "platform/ui/PictureHeader.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/WebAddress.h"

PixwellDownloader& PixwellDownloader::sharedDownloader() {
    // Made on first use; it lives as long as the program.
    static PixwellDownloader shared;
    return shared;
}

PixwellDownloader::PixwellDownloader()
    : queue_(PixwellOperationQueue::make(kDefaultMaxConcurrentDownloads)),
      // Only the formats whose decoding is bounded here: anything else that
      // arrived would be refused after its transfer.
      headers_{{"Accept", kImageAccept}},
      answers_(std::make_shared<PixwellFetchURLOperation::AnswerCache>()) {}

// Replaces every existing entry for the field, and a nullopt value only removes it; requests
// already created keep the headers copied into them.
void PixwellDownloader::setValue(std::optional<std::string> value, const std::string& field) {
    std::lock_guard lock(mutex_);
    auto same = [&](const auto& h) { return h.first == field; };
    headers_.erase(std::remove_if(headers_.begin(), headers_.end(), same), headers_.end());
    if (value) headers_.emplace_back(field, std::move(*value));
}

// Returns the first matching entry; setValue leaves at most one entry per field.
std::optional<std::string> PixwellDownloader::valueForHTTPHeaderField(const std::string& field) const {
    std::lock_guard lock(mutex_);
    for (const auto& h : headers_)
        if (h.first == field) return h.second;
    return std::nullopt;
}

std::shared_ptr<PixwellDownloaderOperation> PixwellDownloader::downloadImageWithURL(const std::string& url,
                                                                                    unsigned options,
                                                                                    Progress progress, Wanted wanted,
                                                                                    Completed completed) {
    // An empty address fails at once with no image, no data, no error and finished false, and
    // nothing is queued.
    if (url.empty()) {
        if (completed) completed(nullptr, {}, std::nullopt, false);
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    // operator[] creates the list on first use; a list that was already non-empty means a download
    // is serving this address.
    auto& list = waiting_[url];
    bool first = list.empty();
    list.push_back({std::move(progress), std::move(completed), std::move(wanted)});
    if (!first) return nullptr;  // the running download serves this request too
    // Runs with the lock still held, so the new operations are chained and lastAdded_ is updated
    // before any other request can look at the lists.
    return createOperations(url, options);
}

std::shared_ptr<PixwellDownloaderOperation> PixwellDownloader::createOperations(const std::string& url,
                                                                                unsigned options) {
    // A timeout of zero or less falls back to the default.
    double timeout = downloadTimeout_ > 0 ? downloadTimeout_ : kDefaultTimeoutSeconds;

    platform::HttpRequestSpec imageRequest;
    imageRequest.url = url;
    // Copied under the lock, so a concurrent setValue cannot change the list mid-copy.
    imageRequest.headers = headers_;
    imageRequest.timeout = platform::seconds(timeout);
    imageRequest.maxBodyBytes = platform::kMaxPictureBytes;

    auto download = std::make_shared<PixwellDownloaderOperation>(
        imageRequest, options,
        [this, url](long long received, long long expected) {
            // The waiters are copied under the lock, and their callbacks run after it is released.
            std::vector<Waiting> waiting;
            {
                std::lock_guard lock(mutex_);
                auto it = waiting_.find(url);
                if (it != waiting_.end()) waiting = it->second;
            }
            for (auto& w : waiting)
                if (w.progress) w.progress(received, expected);
        },
        [this, url](std::shared_ptr<platform::Image> image, const std::string& data,
                    std::optional<platform::Error> error, bool finished) {
            // A completion with finished false leaves the list in place for later calls; a
            // finished one removes it, so a later request for the address starts a new download.
            for (auto& w : takeWaiting(url, finished))
                if (w.completed) w.completed(image, data, error, finished);
        },
        [this, url] { takeWaiting(url, true); });
    download->setQueuePriority(PixwellOperation::QueuePriority::High);
    // Decoding may stop once no waiter wants the image; a waiter with no wanted check always
    // counts as wanting.
    download->setStopDecoding([this, url] { return !anyoneWaits(url); });
    download->setReleaseIfUnwanted([this, url](const platform::Error& error) { return releaseIfUnwanted(url, error); });
    download->setDecodeStopObserver(decodeStopObserver_);

    std::shared_ptr<PixwellFetchURLOperation> resolution;
    // For an album-art address, the first fetch returns text holding the image address; the
    // download waits on it through addDependency and then switches to that address with changeURL.
    if (isAlbumArtAddress(url)) {
        platform::HttpRequestSpec fetchRequest;
        fetchRequest.url = url;
        fetchRequest.timeout = platform::seconds(PixwellFetchURLOperation::kTimeoutSeconds);
        fetchRequest.maxBodyBytes = PixwellFetchURLOperation::kMaxImageAddressAnswerBytes;
        // Held weakly so the resolution does not keep the download alive.
        std::weak_ptr<PixwellDownloaderOperation> weakDownload = download;
        resolution = std::make_shared<PixwellFetchURLOperation>(
            fetchRequest,
            [weakDownload](std::optional<std::string> text, std::optional<platform::Error> error, bool) {
                auto target = weakDownload.lock();
                if (!target) return;
                // albumArtImageAddress yields nothing both for a failed fetch (no text) and for
                // text that is not a usable address.
                if (const auto imageUrl = text ? albumArtImageAddress(*text) : std::nullopt) {
                    target->changeURL(*imageUrl);
                    return;
                }
                // An unresolved address would only fetch the resolution's
                // own text again; fail the download at once instead.
                target->failBeforeStart(error.value_or(platform::Error{
                    kErrorDomain, 0, "the album-art answer is not an http or https address"}));
            },
            [] {}, answers_);
        resolution->setQueuePriority(PixwellOperation::QueuePriority::Low);
        download->addDependency(resolution);
    }

    queue_->addOperation(download);
    if (resolution) queue_->addOperation(resolution);

    // Newest first: whatever was added last now waits for this download.
    if (auto previous = lastAdded_.lock()) previous->addDependency(download);
    // When there is a resolution, it is recorded instead of the download, so the next request's
    // download is placed ahead of the whole pair.
    if (resolution) lastAdded_ = resolution;
    else lastAdded_ = download;
    return download;
}

// Returns a copy of the waiters and, with drop, also erases the entry; with drop false the list
// stays intact.
std::vector<PixwellDownloader::Waiting> PixwellDownloader::takeWaiting(const std::string& url, bool drop) {
    std::lock_guard lock(mutex_);
    auto it = waiting_.find(url);
    if (it == waiting_.end()) return {};
    auto waiting = it->second;
    if (drop) waiting_.erase(it);
    return waiting;
}

// True if any waiter has no wanted check or its check returns true; false when no list exists.
bool PixwellDownloader::anyoneWaits(const std::string& url) const {
    std::lock_guard lock(mutex_);
    auto it = waiting_.find(url);
    if (it == waiting_.end()) return false;
    for (const auto& w : it->second)
        if (!w.wanted || w.wanted()) return true;
    return false;
}

// Whether nobody waits and the waiting are taken are one step under the
// lock, so a request joining the download is either among those still
// waiting (the download serves it) or joins after they were taken, which
// starts a download of its own.
bool PixwellDownloader::releaseIfUnwanted(const std::string& url, const platform::Error& error) {
    std::vector<Waiting> told;
    {
        std::lock_guard lock(mutex_);
        auto it = waiting_.find(url);
        if (it != waiting_.end()) {
            // Any waiter that still wants the image keeps the download, and nothing is released.
            for (const auto& w : it->second)
                if (!w.wanted || w.wanted()) return false;
            told = std::move(it->second);
            waiting_.erase(it);
        }
    }
    for (auto& w : told)
        if (w.completed) w.completed(nullptr, {}, error, true);
    return true;
}

void PixwellDownloader::reset() {
    // Cancels before taking the lock; header fields set with setValue are kept, and only the
    // timeout reverts to the default.
    queue_->cancelAllOperations();
    std::lock_guard lock(mutex_);
    waiting_.clear();
    // The next download is then not chained behind a cancelled operation.
    lastAdded_.reset();
    answers_->clear();
    queue_ = PixwellOperationQueue::make(kDefaultMaxConcurrentDownloads);
    downloadTimeout_ = kDefaultTimeoutSeconds;
}
