#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <map>
#include <set>
#include <string>

#include "common/PixwellImageCache.h"
#include "platform/foundation/Error.h"
#include "platform/ui/Image.h"

// Options of a load, combinable as bits.
enum PixwellOptions : unsigned {
    PixwellRetryFailed = 1u << 0,      // try again an address that failed before
    PixwellCacheMemoryOnly = 1u << 1,  // keep the image in memory only
    PixwellRefreshCached = 1u << 2,    // skip the caches and download again
};

// A load in flight; cancelling it only means its completion is not called
// (the shared download goes on for the other requests waiting for it).
class PixwellLoadToken {
public:
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_.load(); }
    // The view the load is for; once it has gone nobody waits for the load,
    // even before the token is cancelled. Any thread.
    void setOwner(const std::shared_ptr<void>& owner) {
        std::lock_guard lock(mutex_);
        owner_ = owner;
        hasOwner_ = true;
    }
    bool isWanted() const {
        if (isCancelled()) return false;
        std::lock_guard lock(mutex_);
        return !hasOwner_ || !owner_.expired();
    }

private:
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    std::weak_ptr<void> owner_;
    bool hasOwner_ = false;
};

// Loads an image by address: memory cache, then disk cache, then the
// downloader, keeping what was downloaded. An address whose download failed
// is not tried again (unless asked), so a list that redraws does not hammer
// a server with a request that cannot succeed.
class PixwellWebImageManager {
public:
    using Completed = std::function<void(std::shared_ptr<platform::Image> image,
                                         std::optional<platform::Error> error, PixwellImageCacheType cacheType,
                                         const std::string& url)>;

    static PixwellWebImageManager& sharedManager();

    // completed runs on the main thread, later (never before this returns),
    // unless the token is cancelled first.
    std::shared_ptr<PixwellLoadToken> downloadImageWithURL(const std::string& url, unsigned options,
                                                           Completed completed);

    PixwellImageCache& imageCache() { return cache_; }
    bool isFailedURL(const std::string& url) const;
    void clearFailedURLs();
    // Empties the memory and disk caches, the failed addresses and the
    // downloader's resolved album-art answers.
    void clearAll();
    // clearAll, and the downloader starts afresh (tests).
    void reset();

    // The load an owner (an image view) waits for now: setting one cancels
    // the owner's previous load. Main thread.
    void setCurrentLoad(const std::shared_ptr<void>& owner, std::shared_ptr<PixwellLoadToken> token,
                        std::string url);
    void cancelCurrentLoad(const std::shared_ptr<void>& owner);
    // Forgets the owner's load without cancelling it (it has completed).
    void forgetCurrentLoad(const std::weak_ptr<void>& owner);
    std::string currentLoadURL(const std::shared_ptr<void>& owner) const;

private:
    PixwellWebImageManager() = default;
    void download(const std::string& url, unsigned options, const std::shared_ptr<PixwellLoadToken>& token,
                  const Completed& completed);

    PixwellImageCache cache_;
    mutable std::mutex mutex_;
    std::set<std::string> failedURLs_;
    struct CurrentLoad {
        std::shared_ptr<PixwellLoadToken> token;
        std::string url;
    };
    std::map<std::weak_ptr<void>, CurrentLoad, std::owner_less<>> currentLoads_;
};
