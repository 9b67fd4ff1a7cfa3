#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/FlushOnExit.h"

// A keyed file cache with an expiry date per key: one file per entry and an
// index file mapping each key to its expiry (seconds since 1970 on the run
// loop's clock). The process keeps song lyrics in the global instance for 30
// days, keyed by the song's md5sum.
//
// The index file keeps its historical name "VelmoCache.plist" but holds a JSON
// object, key -> expiry in seconds since 1970.
//
// Its files are outside input when read back: an index or an entry longer
// than this cache writes, or no regular file (a FIFO, a folder, a link to
// one), is never read and its name is set aside (".damaged", logged);
// without its index the cache starts empty. A link to a regular file is
// followed.
class VelmoCache : public std::enable_shared_from_this<VelmoCache> {
public:
    static constexpr const char* kFolderName = "VelmoCache";
    static constexpr const char* kIndexFileName = "VelmoCache.plist";
    static constexpr const char* kInfoQueueLabel = "com.zorvek.velmocache.info";
    static constexpr const char* kFrozenInfoQueueLabel = "com.zorvek.velmocache.info.frozen";
    static constexpr const char* kDiskQueueLabel = "com.zorvek.velmocache.disk";
    static constexpr double kDefaultTimeoutInterval = 2'592'000;  // 30 days
    // Index changes within this long of the first one are saved together.
    static constexpr double kSaveDelay = 0.5;
    // An entry holds at most one web-API answer; a longer one is not
    // stored, and a longer file is never read.
    static constexpr std::size_t kMaxEntryBytes = 8 * 1024 * 1024;
    // The index lists at most this many keys (past it, the key that expires
    // first goes with its file), so it is never written longer than
    // kMaxIndexBytes: a key names a file of at most 255 bytes, and its JSON
    // text with its date takes at most about 800.
    static constexpr std::size_t kMaxEntries = 4096;
    static constexpr std::size_t kMaxIndexBytes = 4 * 1024 * 1024;

    // The process-wide instance in defaultDirectory(), made on first use.
    static std::shared_ptr<VelmoCache> globalCache();
    // <caches>/<bundle identifier>/VelmoCache
    static std::filesystem::path defaultDirectory();
    // <caches>/<process name>/VelmoCache, where an older generation kept its cache.
    static std::filesystem::path previousDirectory();

    // Opens (and prunes) the cache in directory; previous, when given, is an
    // old cache folder that is removed first.
    static std::shared_ptr<VelmoCache> create(const std::filesystem::path& directory,
                                              const std::filesystem::path& previous = {});
    ~VelmoCache();
    VelmoCache(const VelmoCache&) = delete;
    VelmoCache& operator=(const VelmoCache&) = delete;

    bool hasCacheForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<std::string> dataForKey(const std::string& key) const;
    // Expiry in seconds since 1970, from the snapshot of the index.
    std::optional<double> dateForKey(const std::string& key) const;

    void setString(const std::string& text, const std::string& forKey);
    void setString(const std::string& text, const std::string& forKey, double withTimeoutInterval);
    void setData(std::string_view data, const std::string& forKey, double withTimeoutInterval);
    // seconds <= 0 drops the key.
    void setCacheTimeoutInterval(double seconds, const std::string& forKey);

    const std::filesystem::path& directory() const { return directory_; }
    double defaultTimeoutInterval() const { return defaultTimeoutInterval_; }

    // Returns once queued entry writes and index changes have been handled
    // (a save still waiting for its delay stays scheduled).
    void waitUntilIdle();
    // Finishes queued entry writes and saves a pending index change now;
    // runs by itself when the process ends.
    void flush();
    // How many times the index file has been written.
    size_t indexSaveCount() const { return indexSaves_.load(); }

    struct Private {};
    VelmoCache(Private, std::filesystem::path directory);

private:
    using Index = std::map<std::string, double>;

    void start(const std::filesystem::path& previous);
    std::optional<std::filesystem::path> pathForKey(const std::string& key) const;
    void writeEntry(const std::filesystem::path& path, const std::string& key, const std::string& data,
                    unsigned long generation);
    void dropPastTheMostEntries();      // on cacheInfoQueue_
    void setNeedsSave();                // on cacheInfoQueue_
    void saveIfNeeded();                // on cacheInfoQueue_
    bool saveIndex();
    static double now();

    std::filesystem::path directory_;
    std::shared_ptr<platform::DispatchQueue> cacheInfoQueue_;
    std::shared_ptr<platform::DispatchQueue> frozenCacheInfoQueue_;
    std::shared_ptr<platform::DispatchQueue> diskQueue_;
    std::shared_ptr<platform::DispatchGroup> pendingWrites_ = std::make_shared<platform::DispatchGroup>();

    Index cacheInfo_;                                  // cacheInfoQueue_ only
    std::shared_ptr<const Index> frozenCacheInfo_;     // frozenCacheInfoQueue_ only
    bool needsSave_ = false;                           // cacheInfoQueue_ only
    double defaultTimeoutInterval_ = kDefaultTimeoutInterval;
    std::atomic<size_t> indexSaves_{0};
    platform::FlushOnExit::Token flushOnExit_;

    // Entry writes run in parallel; for one key only the newest queued write
    // may land, so an older write that runs late cannot replace a newer file.
    std::mutex writesMutex_;
    std::map<std::string, unsigned long> newestWrite_;
    unsigned long writeCounter_ = 0;
    static constexpr size_t kWriteStripes = 16;
    std::array<std::mutex, kWriteStripes> keyWriteLocks_;  // one key always maps to the same lock
};
