/*
 * Loads an image for an address in a fixed order: an empty address and a remembered failure end at
 * once, PixwellRefreshCached goes straight to the downloader, and anything else asks the cache and
 * downloads on a miss. Results from the early exits and the cache reach the caller through finish,
 * which posts to the main loop and drops the call if the token was cancelled. failedURLs_ is
 * guarded by mutex_. currentLoads_, keyed by owner through owner_less, is not locked and is used
 * from the main thread.
 */
#include "common/PixwellWebImageManager.h"

#include "common/PixwellDownloader.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/net/HttpClient.h"

PixwellWebImageManager& PixwellWebImageManager::sharedManager() {
    static PixwellWebImageManager shared;
    return shared;
}

std::shared_ptr<PixwellLoadToken> PixwellWebImageManager::downloadImageWithURL(const std::string& url,
                                                                               unsigned options,
                                                                               Completed completed) {
    auto token = std::make_shared<PixwellLoadToken>();
    // Posting every result to the main loop means completed never runs inside
    // downloadImageWithURL, even for an empty address or a memory hit.
    auto finish = [token, completed, url](std::shared_ptr<platform::Image> image, std::optional<platform::Error> error,
                                          PixwellImageCacheType type) {
        platform::DispatchQueue::main()->async([=] {
            if (!token->isCancelled() && completed) completed(image, error, type, url);
        });
    };
    if (url.empty()) {
        finish(nullptr, platform::Error{PixwellDownloader::kErrorDomain, platform::kURLErrorBadURL, "no address"},
               PixwellImageCacheType::None);
        return token;
    }
    // A remembered failure ends here with code 0 and no request, unless PixwellRetryFailed is set.
    if (!(options & PixwellRetryFailed) && isFailedURL(url)) {
        finish(nullptr, platform::Error{PixwellDownloader::kErrorDomain, 0, "this address failed before"},
               PixwellImageCacheType::None);
        return token;
    }
    // Both caches are skipped, but download still stores what arrives, so the fresh image replaces
    // the cached one.
    if (options & PixwellRefreshCached) {
        download(url, options, token, completed);
        return token;
    }
    cache_.queryDiskCache(url, [this, url, options, token, completed, finish](std::shared_ptr<platform::Image> image,
                                                                                PixwellImageCacheType type) {
        // A load cancelled while the disk was read starts no download.
        if (token->isCancelled()) return;
        if (image) finish(image, std::nullopt, type);
        else download(url, options, token, completed);
    });
    return token;
}

void PixwellWebImageManager::download(const std::string& url, unsigned options,
                                      const std::shared_ptr<PixwellLoadToken>& token, const Completed& completed) {
    PixwellDownloader::sharedDownloader().downloadImageWithURL(
        url, options, nullptr,
        [token] { return token->isWanted(); },
        [this, url, options, token, completed](std::shared_ptr<platform::Image> image, const std::string& data,
                                               std::optional<platform::Error> error, bool finished) {
            if (image) {
                // The image is kept whether or not this token was cancelled, so later requests for
                // the address find it. PixwellCacheMemoryOnly keeps the bytes off the disk.
                cache_.storeImage(image, data, url, !(options & PixwellCacheMemoryOnly));
            } else if (error && finished) {
                // A time-out or a dropped connection may pass; anything else
                // (a refused address, an answer that is no image) will not.
                bool transient = error->domain == platform::kURLErrorDomain &&
                                 (error->code == platform::kURLErrorTimedOut ||
                                  error->code == platform::kURLErrorCancelled ||
                                  error->code == platform::kURLErrorNetworkConnectionLost ||
                                  error->code == platform::kURLErrorCannotConnectToHost);
                // Only a final error is remembered. For example, kURLErrorTimedOut in
                // kURLErrorDomain is not remembered, while the same code from another domain is.
                if (!transient) {
                    std::lock_guard lock(mutex_);
                    failedURLs_.insert(url);
                }
            }
            // Unlike finish, this is called directly on each downloader callback. cacheType is
            // None because the image did not come from a cache.
            if (!token->isCancelled() && completed)
                completed(image, error, PixwellImageCacheType::None, url);
        });
}

bool PixwellWebImageManager::isFailedURL(const std::string& url) const {
    std::lock_guard lock(mutex_);
    return failedURLs_.count(url) > 0;
}

void PixwellWebImageManager::clearFailedURLs() {
    std::lock_guard lock(mutex_);
    failedURLs_.clear();
}

void PixwellWebImageManager::clearAll() {
    cache_.clearMemory();
    cache_.clearDisk();
    clearFailedURLs();
    PixwellDownloader::sharedDownloader().clearResolvedAnswers();
}

// Every view's load is cancelled before the downloader restarts, so no completion from the old
// downloads reaches a view. waitForDiskWork returns only after the disk work queued so far is
// done.
void PixwellWebImageManager::reset() {
    for (auto& [owner, load] : currentLoads_) load.token->cancel();
    currentLoads_.clear();
    PixwellDownloader::sharedDownloader().reset();
    cache_.clearMemory();
    cache_.waitForDiskWork();
    clearFailedURLs();
}

void PixwellWebImageManager::setCurrentLoad(const std::shared_ptr<void>& owner, std::shared_ptr<PixwellLoadToken> token,
                                            std::string url) {
    // A null owner still drops the entries of owners that have gone, but registers nothing.
    cancelCurrentLoad(owner);
    if (!owner) return;
    token->setOwner(owner);
    currentLoads_[owner] = CurrentLoad{std::move(token), std::move(url)};
}

void PixwellWebImageManager::cancelCurrentLoad(const std::shared_ptr<void>& owner) {
    // Owners that have gone take their loads with them.
    for (auto it = currentLoads_.begin(); it != currentLoads_.end();) {
        // owner_less compares control blocks, so the same view matches even through a pointer of
        // another type. Expired owners are removed in passing, and their tokens are cancelled.
        bool drop = it->first.expired() || (owner && !it->first.owner_before(owner) && !owner.owner_before(it->first));
        if (drop) {
            it->second.token->cancel();
            it = currentLoads_.erase(it);
        } else {
            ++it;
        }
    }
}

// The entry is erased without cancelling, since the load has already completed.
void PixwellWebImageManager::forgetCurrentLoad(const std::weak_ptr<void>& owner) { currentLoads_.erase(owner); }

std::string PixwellWebImageManager::currentLoadURL(const std::shared_ptr<void>& owner) const {
    // owner_less<> is transparent, so a shared_ptr finds the weak_ptr key without building one.
    auto it = currentLoads_.find(owner);
    return it == currentLoads_.end() ? std::string() : it->second.url;
}
