#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/net/HttpClient.h"
#include "player/LyricItem.h"
#include "storage/VelmoCache.h"

class LyricLoaderDelegate {
public:
    virtual ~LyricLoaderDelegate() = default;
    virtual void onLyricLoadCompleted(const std::shared_ptr<LyricItem>& item) = 0;
    virtual void onLyricLoadFailed(const platform::Error& error) = 0;
};

// Fetches the lyric of one song by its md5sum, from the lyric cache while it
// holds a fresh copy and otherwise from the web API, parses it and reports to
// its delegate. A song without lyric is reported as a completed load of the
// placeholder line. The work in flight keeps the loader alive, so a loader
// with no delegate still fills the cache.
class LyricLoader : public std::enable_shared_from_this<LyricLoader> {
public:
    static constexpr const char* kLyricsPath = "zorvekData/getlyrics.php";

    static std::shared_ptr<LyricLoader> create() { return std::make_shared<LyricLoader>(Private{}); }

    void loadLyric(const std::optional<std::string>& md5sum);
    // Abandons the running request: its delegate hears nothing of it. A load
    // answered from the cache is not stopped.
    void cancelLoader();
    bool isExcuting() const { return executing_.load(); }

    std::shared_ptr<LyricLoaderDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<LyricLoaderDelegate> delegate) { delegate_ = std::move(delegate); }

    static LyricItem parseLyric(const std::string& text) { return LyricItem::parseLyric(text); }

    // The lyric cache used; the process-wide one unless told otherwise.
    void setCache(std::shared_ptr<VelmoCache> cache) { cache_ = std::move(cache); }
    std::shared_ptr<VelmoCache> cache() const { return cache_ ? cache_ : VelmoCache::globalCache(); }

    // Called on the thread that reads a lyric, just before it does (tests).
    void setReadObserverForTesting(std::function<void()> observer) { readObserver_ = std::move(observer); }

    struct Private {};
    explicit LyricLoader(Private) {}
    ~LyricLoader();

private:
    void loadOnBackground(std::string md5sum, uint64_t generation);
    // Parses on a worker and reports on the main queue, unless a newer load
    // or a cancel came meanwhile.
    void finish(std::optional<std::string> text, std::optional<std::string> cacheKey, uint64_t generation);
    void fail(const platform::Error& error);

    std::mutex mutex_;  // guards the request and the generation
    std::shared_ptr<platform::HttpRequest> lrcOperation_;
    uint64_t generation_ = 0;
    std::atomic<double> startTime_{0};
    std::atomic<bool> executing_{false};
    std::weak_ptr<LyricLoaderDelegate> delegate_;
    std::shared_ptr<VelmoCache> cache_;
    std::function<void()> readObserver_;
};
