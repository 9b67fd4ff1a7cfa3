/*
 * Keeps keyed entries as one file each, with an expiry index held in two forms: cacheInfo_, owned
 * by the serial info queue and saved to disk a short delay after a change, and frozenCacheInfo_,
 * an immutable snapshot swapped under its own serial queue so reads never wait for index work.
 * create() builds the cache, start() prunes the folder, and a hook is registered to flush at
 * process exit. setData gives each write a per-key generation, so only the newest queued write
 * lands, and queues the write on the concurrent disk queue. It then sets the expiry in the
 * snapshot at once and in the index asynchronously. pendingWrites_ counts both kinds of queued
 * work, and flush() and waitUntilIdle() wait on it.
 */
#include "storage/VelmoCache.h"

#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/DamagedFile.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "storage/CacheFileName.h"
#include "platform/foundation/JsonLimits.h"

namespace {

// A folder name taken from a setting or the environment, made safe the same way as keys.
std::string folderName(const std::string& name, const char* fallback) {
    // When CacheFileName rejects the name, the fixed fallback is used, so the folder path never
    // rests on a setting that cannot name a file.
    auto safe = CacheFileName::forKey(name);
    return safe ? *safe : fallback;
}

// Both sides are canonicalized so the same folder reached through another spelling or a link
// counts as equal; if both fail, each yields an empty path, they compare equal, and start() keeps
// the previous folder.
bool samePath(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec1, ec2;
    return std::filesystem::weakly_canonical(a, ec1) == std::filesystem::weakly_canonical(b, ec2);
}

}  // namespace

std::shared_ptr<VelmoCache> VelmoCache::globalCache() {
    static std::once_flag once;
    static std::shared_ptr<VelmoCache> instance;
    // The first caller builds the instance, which removes the previous folder; concurrent first
    // callers block until it exists, and later calls return the same pointer.
    std::call_once(once, [] { instance = create(defaultDirectory(), previousDirectory()); });
    return instance;
}

std::filesystem::path VelmoCache::defaultDirectory() {
    return platform::Directories::standard().caches() /
           folderName(platform::Device::bundleIdentifier(), "com.zorvek.Zorvek") / kFolderName;
}

std::filesystem::path VelmoCache::previousDirectory() {
    return platform::Directories::standard().caches() / folderName(program_invocation_short_name, "zorvek") /
           kFolderName;
}

std::shared_ptr<VelmoCache> VelmoCache::create(const std::filesystem::path& directory,
                                               const std::filesystem::path& previous) {
    // It is built through make_shared because the setters and setNeedsSave call shared_from_this,
    // which needs an owning shared_ptr.
    auto cache = std::make_shared<VelmoCache>(Private{}, directory);
    // start() runs before the pointer reaches any other thread, which is why it touches cacheInfo_
    // without going through the info queue.
    cache->start(previous);
    // Index changes wait half a second; the process may end before that.
    std::weak_ptr<VelmoCache> weak = cache;
    // The hook holds only a weak reference, so it never keeps the cache alive; once the cache is
    // gone it does nothing.
    cache->flushOnExit_ = platform::FlushOnExit::add([weak] {
        if (auto self = weak.lock()) self->flush();
    });
    return cache;
}

VelmoCache::VelmoCache(Private, std::filesystem::path directory)
    : directory_(std::move(directory)),
      cacheInfoQueue_(platform::DispatchQueue::serial(kInfoQueueLabel)),
      frozenCacheInfoQueue_(platform::DispatchQueue::serial(kFrozenInfoQueueLabel)),
      diskQueue_(platform::DispatchQueue::concurrent(kDiskQueueLabel)) {}

VelmoCache::~VelmoCache() {
    // Only the delayed save holds no reference; do its work now rather than lose it.
    if (needsSave_) saveIndex();
}

// Expiry dates are stored and compared on this one clock, so an index written on it stays
// comparable across runs.
double VelmoCache::now() { return platform::RunLoop::main().clock()->secondsSince1970(); }

void VelmoCache::start(const std::filesystem::path& previous) {
    std::error_code ec;
    // The previous folder goes only when it is a different folder from this cache's own; a missing
    // one leaves an error code that is ignored.
    if (!previous.empty() && !samePath(previous, directory_)) std::filesystem::remove_all(previous, ec);

    const auto indexPath = directory_ / kIndexFileName;
    // The read is bounded, so an oversized or non-regular index is never parsed; a missing file
    // simply leaves the index empty.
    auto read = platform::readStoredFile(indexPath, kMaxIndexBytes);
    if (read.bytes) {
        auto index = platform::parseUntrustedJson(*read.bytes);
        // A valid JSON value that is not an object is ignored, and the cache starts empty.
        if (index.is_object())
            for (const auto& [key, value] : index.items())
                cacheInfo_[key] = value.is_number() ? value.get<double>() : 0;  // no date: expired
    } else if (read.tooLarge || read.notRegular) {
        platform::setDamagedFileAside(indexPath, "lyric cache index", read.why(kMaxIndexBytes));
    }
    // An index this cache wrote lists no more; one that lists more loses
    // the keys that expire first.
    dropPastTheMostEntries();
    // The folder is created only after the index read, so a missing folder just yields a read miss
    // first.
    std::filesystem::create_directories(directory_, ec);

    const double startTime = now();
    // Every key whose expiry is at or before startTime goes, along with its file; a key stored
    // without a number got 0 above, so it is removed here.
    for (auto it = cacheInfo_.begin(); it != cacheInfo_.end();) {
        if (it->second > startTime) {
            ++it;
            continue;
        }
        if (auto path = pathForKey(it->first)) std::filesystem::remove(*path, ec);
        it = cacheInfo_.erase(it);
    }
    // Temporary files of entry writes a crash interrupted, and entries
    // written by a process that ended before its index named them: nothing
    // would ever expire them.
    std::set<std::string> listed = {kIndexFileName};
    for (const auto& [key, expiry] : cacheInfo_)
        if (auto name = CacheFileName::forKey(key)) listed.insert(*name);
    std::vector<std::filesystem::path> unlisted;
    for (const auto& entry : std::filesystem::directory_iterator(directory_, ec)) {
        const std::string name = entry.path().filename().string();
        // What was set aside stays for a repair.
        if (name.find(".damaged") != std::string::npos) continue;
        // A leftover temporary file goes whether or not it is listed; any other name goes only
        // when it is an unlisted regular file, so folders and other non-regular entries stay.
        if (CacheFileName::isLeftoverTemporary(name) || (!listed.count(name) && entry.is_regular_file(ec)))
            unlisted.push_back(entry.path());
    }
    // Removal happens after the directory walk, so the iterator never sees the folder change under
    // it.
    for (const auto& path : unlisted) std::filesystem::remove(path, ec);

    // Readers start from the pruned index, so expired or trimmed keys are never reported.
    frozenCacheInfo_ = std::make_shared<const Index>(cacheInfo_);
    defaultTimeoutInterval_ = kDefaultTimeoutInterval;
}

std::optional<std::filesystem::path> VelmoCache::pathForKey(const std::string& key) const {
    // The index's own name is refused as a key, so an entry can never overwrite the index file.
    if (key == kIndexFileName) return std::nullopt;
    auto name = CacheFileName::forKey(key);
    if (!name) return std::nullopt;
    return directory_ / *name;
}

std::optional<double> VelmoCache::dateForKey(const std::string& key) const {
    std::optional<double> date;
    // Only the snapshot is read, so a lookup sees a setCacheTimeoutInterval change at once, even
    // before the info queue has applied it.
    frozenCacheInfoQueue_->sync([&] {
        auto found = frozenCacheInfo_->find(key);
        if (found != frozenCacheInfo_->end()) date = found->second;
    });
    return date;
}

bool VelmoCache::hasCacheForKey(const std::string& key) const {
    auto path = pathForKey(key);
    if (!path) return false;
    auto date = dateForKey(key);
    // The expiry must be strictly later than now: with an expiry of 100 and a now of 100, the key
    // is a miss.
    if (!date || *date <= now()) return false;
    std::error_code ec;
    // is_regular_file follows links, so a link to a regular file counts as present.
    return std::filesystem::is_regular_file(*path, ec);
}

std::optional<std::string> VelmoCache::dataForKey(const std::string& key) const {
    const auto entry = pathForKey(key);
    if (!entry) return std::nullopt;
    const auto date = dateForKey(key);
    // An expired entry reads as a miss but is left on disk; only start() and trimming remove such
    // files.
    if (!date || *date <= now()) return std::nullopt;
    const auto& path = *entry;
    auto read = platform::readStoredFile(path, kMaxEntryBytes);
    // An oversized or non-regular file is set aside, and the empty bytes make this call a miss.
    if (read.tooLarge || read.notRegular) platform::setDamagedFileAside(path, "lyric cache entry", read.why(kMaxEntryBytes));
    return std::move(read.bytes);
}

std::optional<std::string> VelmoCache::stringForKey(const std::string& key) const { return dataForKey(key); }

void VelmoCache::setString(const std::string& text, const std::string& forKey) {
    setData(text, forKey, defaultTimeoutInterval_);
}

void VelmoCache::setString(const std::string& text, const std::string& forKey, double withTimeoutInterval) {
    setData(text, forKey, withTimeoutInterval);
}

void VelmoCache::setData(std::string_view data, const std::string& forKey, double withTimeoutInterval) {
    auto path = pathForKey(forKey);
    if (!path) return;  // the index's own name, or a key no file can be named after
    // The size is checked before the generation is taken, so an oversized value leaves the key's
    // current file and expiry untouched.
    if (data.size() > kMaxEntryBytes) {
        std::fprintf(stderr, "lyric cache: an entry of %zu bytes is longer than %zu and not stored\n", data.size(),
                     kMaxEntryBytes);
        return;
    }
    unsigned long generation;
    {
        std::lock_guard guard(writesMutex_);
        // Generations are unique across all keys; the newest one per key is recorded before
        // queuing, so any older write still queued will find itself superseded.
        generation = ++writeCounter_;
        newestWrite_[forKey] = generation;
    }
    // The group is entered before the task is queued, so a flush() that starts right after this
    // call still waits for the write.
    pendingWrites_->enter();
    // The bytes are copied into the task because the string_view may not outlive this call.
    diskQueue_->async([self = shared_from_this(), group = pendingWrites_, path = *path, key = forKey,
                       bytes = std::string(data), generation]() mutable {
        self->writeEntry(path, key, bytes, generation);
        // Let go of the cache before the write counts as done: once a waiter
        // returns, dropping its reference ends the cache on its own thread
        // (saving a pending index there), never later on this worker, which
        // would write the index over a new instance opening the folder.
        self.reset();
        group->leave();
    });
    // The expiry is set even though the file write has not run yet; if that write fails, the key
    // has a date but no file, and reads miss.
    setCacheTimeoutInterval(withTimeoutInterval, forKey);
}

void VelmoCache::writeEntry(const std::filesystem::path& path, const std::string& key, const std::string& data,
                            unsigned long generation) {
    // One key always maps to the same stripe, so two writes of a key never run at once; different
    // keys may share a stripe and then wait on each other.
    std::lock_guard keyLock(keyWriteLocks_[std::hash<std::string>{}(key) % kWriteStripes]);
    {
        std::lock_guard guard(writesMutex_);
        auto newest = newestWrite_.find(key);
        // Example: writes of generations 1 and 2 are queued for key k, and 2 runs first and erases
        // its record; when 1 runs, find returns end, so it returns without touching the file.
        if (newest == newestWrite_.end() || newest->second != generation) return;  // a newer write follows
    }
    platform::writeFileAtomically(path, data);  // a failed write leaves the key without a file: a miss
    std::lock_guard guard(writesMutex_);
    auto newest = newestWrite_.find(key);
    // The record is erased only if it still names this generation, so a newer write queued during
    // the file write keeps its claim.
    if (newest != newestWrite_.end() && newest->second == generation) newestWrite_.erase(newest);
}

void VelmoCache::setCacheTimeoutInterval(double seconds, const std::string& forKey) {
    if (!pathForKey(forKey)) return;
    std::optional<double> expiry;
    // seconds <= 0 leaves expiry empty, which removes the key from both the snapshot and the
    // index.
    if (seconds > 0) expiry = now() + seconds;

    // Readers see the change at once, before the index itself catches up.
    frozenCacheInfoQueue_->sync([&] {
        // Copy-on-write: a reader holding the old snapshot pointer keeps a consistent map while
        // the new one is swapped in.
        auto copy = std::make_shared<Index>(*frozenCacheInfo_);
        if (expiry)
            (*copy)[forKey] = *expiry;
        else
            copy->erase(forKey);
        frozenCacheInfo_ = std::move(copy);
    });
    pendingWrites_->enter();
    cacheInfoQueue_->async([self = shared_from_this(), key = forKey, expiry] {
        if (expiry)
            self->cacheInfo_[key] = *expiry;
        else
            self->cacheInfo_.erase(key);
        // Trimming may drop other keys and their files, so the snapshot is rebuilt from the index
        // afterwards rather than patched.
        self->dropPastTheMostEntries();
        auto snapshot = std::make_shared<const Index>(self->cacheInfo_);
        self->frozenCacheInfoQueue_->sync([&] { self->frozenCacheInfo_ = snapshot; });
        self->setNeedsSave();
        // The group is left only after the index and snapshot agree, so waiters see both updated.
        self->pendingWrites_->leave();
    });
}

void VelmoCache::dropPastTheMostEntries() {
    if (cacheInfo_.size() <= kMaxEntries) return;
    std::vector<std::pair<double, std::string>> byExpiry;
    byExpiry.reserve(cacheInfo_.size());
    for (const auto& [key, expiry] : cacheInfo_) byExpiry.emplace_back(expiry, key);
    // Example: with 4100 keys, over is 4; nth_element moves the four smallest (expiry, key) pairs
    // to the front in any order, and those are removed. Ties on expiry break by key.
    const std::size_t over = cacheInfo_.size() - kMaxEntries;
    std::nth_element(byExpiry.begin(), byExpiry.begin() + std::ptrdiff_t(over - 1), byExpiry.end());
    std::error_code ec;
    for (std::size_t i = 0; i < over; ++i) {
        if (auto path = pathForKey(byExpiry[i].second)) std::filesystem::remove(*path, ec);
        cacheInfo_.erase(byExpiry[i].second);
    }
}

void VelmoCache::setNeedsSave() {
    // Only the first change arms the timer; changes made before it fires are written by that same
    // save.
    if (needsSave_) return;
    needsSave_ = true;
    std::weak_ptr<VelmoCache> weak = shared_from_this();
    // The timer holds a weak reference so a pending save never keeps the cache alive; the
    // destructor saves in its place.
    cacheInfoQueue_->afterSeconds(kSaveDelay, [weak] {
        if (auto self = weak.lock()) self->saveIfNeeded();
    });
}

void VelmoCache::saveIfNeeded() {
    if (!needsSave_) return;
    saveIndex();
    needsSave_ = false;  // a failed save is not retried until the next change
}

bool VelmoCache::saveIndex() {
    nlohmann::json index = nlohmann::json::object();
    for (const auto& [key, expiry] : cacheInfo_) index[key] = expiry;
    // The counter counts attempts, including saves whose write fails.
    ++indexSaves_;
    return platform::writeFileAtomically(directory_ / kIndexFileName, index.dump());
}

void VelmoCache::flush() {
    // The group covers both entry writes and queued index updates, so by the time the save runs,
    // every queued change is in cacheInfo_.
    pendingWrites_->wait();
    cacheInfoQueue_->sync([this] { saveIfNeeded(); });
}

void VelmoCache::waitUntilIdle() {
    pendingWrites_->wait();
    // The empty sync returns only after the info queue has finished any task already running on
    // it.
    cacheInfoQueue_->sync([] {});
}
