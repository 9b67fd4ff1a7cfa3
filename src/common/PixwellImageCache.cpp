/*
 * Keeps decoded images in a memory cache bounded by count and by cost, and keeps their bytes as
 * files under the caches folder, named by the MD5 of the key. The disk side is trimmed to a byte
 * limit, starting from the oldest use marks. The memory side is guarded by mutex_: recent_ runs
 * from the newest key to the oldest, and each entry holds its own position in it. Writes, removals
 * and trims run on the serial io_ queue, which is where diskBytes_ and maxDiskBytes_ change.
 * diskBytes_ stays empty until trimDisk first counts the folder.
 */
#include "common/PixwellImageCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/DamagedFile.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Files.h"
#include "platform/ui/DecodedImage.h"
#include "platform/ui/PictureHeader.h"

namespace fs = std::filesystem;

namespace {

// Marks a file used now, for the trim to keep it over those used before:
// each mark later than the last, since the file system's clock may give two
// uses in a row the same time.
void markUsed(const fs::path& path) {
    static std::mutex mutex;
    static timespec last{};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    {
        std::lock_guard lock(mutex);
        // Example: two marks read 10 s 500 ns in a row, and the second becomes 10 s 501 ns; a mark
        // carried past 10 s 999999999 ns becomes 11 s 0 ns.
        if (now.tv_sec < last.tv_sec || (now.tv_sec == last.tv_sec && now.tv_nsec <= last.tv_nsec)) {
            now = last;
            if (++now.tv_nsec >= 1000000000L) {
                now.tv_nsec = 0;
                ++now.tv_sec;
            }
        }
        last = now;
    }
    // Both access and modification times are set, and the trim sorts by the modification time from
    // lstat; the link itself is marked and not followed.
    const timespec times[2] = {now, now};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The cache holds only pictures the loader took, each within the picture
// limit; a larger file there, or one that is no regular file, was not
// written by it (damaged or replaced) and is not read, so a cache file costs
// no more than a download. A file read counts as used now, for the trim.
std::optional<std::string> readCachedPicture(const fs::path& path) {
    auto read = platform::readStoredFile(path, platform::kMaxPictureBytes);
    if (read.tooLarge || read.notRegular)
        platform::setDamagedFileAside(path, "picture cache file", read.why(platform::kMaxPictureBytes));
    // Only a successful read marks the file; a refused file is not marked.
    if (read.bytes) markUsed(path);
    return std::move(read.bytes);
}

struct DiskFile {
    fs::path path;
    std::size_t bytes = 0;
    timespec used{};
};

std::vector<DiskFile> diskFiles(const fs::path& folder) {
    std::vector<DiskFile> files;
    std::error_code ec;
    // An error opening or advancing the folder ends the walk with what was gathered so far; a
    // missing folder yields no files.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        // An entry that is no regular file counts as 0 bytes but still takes part in the trim.
        files.push_back({it->path(), S_ISREG(info.st_mode) ? std::size_t(info.st_size) : 0, info.st_mtim});
    }
    return files;
}

std::size_t fileBytes(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? std::size_t(info.st_size) : 0;
}

}  // namespace

PixwellImageCache::PixwellImageCache() : io_(platform::DispatchQueue::serial("com.zorvek.PixwellImageCache")) {}

fs::path PixwellImageCache::diskCachePath() const {
    return platform::Directories::standard().caches() / kFolderName;
}

fs::path PixwellImageCache::cachePathForKey(const std::string& key) const {
    // Hashing maps any key, whatever its characters or length, to a fixed-length file name.
    return diskCachePath() / platform::md5Hex(key);
}

std::shared_ptr<platform::Image> PixwellImageCache::imageFromMemoryCache(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = memory_.find(key);
    if (it == memory_.end()) return nullptr;
    // A hit moves the key to the front of recent_; eviction takes from the back, so this entry is
    // dropped last.
    recent_.splice(recent_.begin(), recent_, it->second.recent);
    return it->second.image;
}

std::shared_ptr<platform::Image> PixwellImageCache::imageFromDiskCache(const std::string& key) {
    if (auto image = imageFromMemoryCache(key)) return image;
    // The read happens on the calling thread rather than on io_, and unlike queryDiskCache the
    // pixels are not decoded in advance.
    auto bytes = readCachedPicture(cachePathForKey(key));
    if (!bytes) return nullptr;
    auto image = platform::Image::fromData(*bytes);
    if (image) remember(key, image);
    return image;
}

void PixwellImageCache::queryDiskCache(const std::string& key,
                                       std::function<void(std::shared_ptr<platform::Image>, PixwellImageCacheType)> done) {
    if (!done) return;
    // An empty key or a memory hit answers synchronously; a disk lookup answers later on the main
    // thread.
    if (key.empty()) {
        done(nullptr, PixwellImageCacheType::None);
        return;
    }
    if (auto image = imageFromMemoryCache(key)) {
        done(image, PixwellImageCacheType::Memory);
        return;
    }
    fs::path path = cachePathForKey(key);
    io_->async([this, key, path, done = std::move(done)] {
        // The first disk step counts the folder, so diskBytes_ holds a number before any write
        // adjusts it.
        if (!diskBytes_) trimDisk();
        auto bytes = readCachedPicture(path);
        std::shared_ptr<platform::Image> image = bytes ? platform::Image::fromData(*bytes) : nullptr;
        // Decoded here, before any other thread can see the image, so the
        // main thread finds its pixels ready.
        if (image) platform::decodedSurface(*image);
        if (image) remember(key, image);
        platform::DispatchQueue::main()->async([image, done] {
            done(image, image ? PixwellImageCacheType::Disk : PixwellImageCacheType::None);
        });
    });
}

void PixwellImageCache::storeImage(const std::shared_ptr<platform::Image>& image, const std::string& data,
                                   const std::string& key, bool toDisk) {
    if (!image || key.empty()) return;
    remember(key, image);
    // With toDisk false or no data, the image is kept in memory only.
    if (!toDisk || data.empty()) return;
    fs::path folder = diskCachePath();
    fs::path path = cachePathForKey(key);
    io_->async([this, folder, path, data] {
        if (!diskBytes_) trimDisk();
        // A picture larger than the whole disk limit is not written to disk.
        if (data.size() > maxDiskBytes_) return;
        std::error_code ec;
        fs::create_directories(folder, ec);
        // The size of the file being replaced is read before the write so countWrite subtracts it.
        // Example: replacing 3000 bytes with 5000 raises the count by 2000.
        const std::size_t replaced = fileBytes(path);
        // A cache that cannot be written only costs a later download.
        if (platform::writeFileAtomically(path, data)) {
            markUsed(path);
            countWrite(data.size(), replaced);
        }
    });
}

void PixwellImageCache::removeImageForKey(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        auto it = memory_.find(key);
        if (it != memory_.end()) forget(it);
    }
    fs::path path = cachePathForKey(key);
    io_->async([this, key, path] {
        std::error_code ec;
        const std::size_t removed = fileBytes(path);
        // The count changes only once the folder has been counted; std::min keeps it from wrapping
        // below zero.
        if (fs::remove(path, ec) && diskBytes_) *diskBytes_ -= std::min(*diskBytes_, removed);
        // A disk read queued before this one may have put the image back in
        // memory meanwhile.
        std::lock_guard lock(mutex_);
        auto it = memory_.find(key);
        if (it != memory_.end()) forget(it);
    });
}

void PixwellImageCache::clearMemory() {
    std::lock_guard lock(mutex_);
    memory_.clear();
    recent_.clear();
    memoryBytes_ = 0;
}

void PixwellImageCache::clearDisk() {
    fs::path folder = diskCachePath();
    io_->async([this, folder] {
        std::error_code ec;
        fs::remove_all(folder, ec);
        // The count is reset rather than set to zero, so the next disk step counts the folder
        // afresh.
        diskBytes_.reset();
    });
}

// Returns once every disk step queued before this call has run.
void PixwellImageCache::waitForDiskWork() { io_->sync([] {}); }

void PixwellImageCache::setMaxMemoryCount(std::size_t count) {
    std::lock_guard lock(mutex_);
    maxMemoryCount_ = count;
    // Lowering a bound evicts entries at once.
    evictToBounds();
}

void PixwellImageCache::setMaxMemoryBytes(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    maxMemoryBytes_ = bytes;
    evictToBounds();
}

void PixwellImageCache::setMaxDiskBytes(std::size_t bytes) {
    io_->async([this, bytes] {
        // maxDiskBytes_ is set on io_, where the trim and the writes read it.
        maxDiskBytes_ = bytes;
        trimDisk();
    });
}

void PixwellImageCache::countWrite(std::size_t bytes, std::size_t replaced) {
    *diskBytes_ = *diskBytes_ - std::min(*diskBytes_, replaced) + bytes;
    // Going past the limit recounts the whole folder rather than trusting the running sum.
    if (*diskBytes_ > maxDiskBytes_) trimDisk();
}

void PixwellImageCache::trimDisk() {
    std::vector<DiskFile> files = diskFiles(diskCachePath());
    std::size_t total = 0;
    for (const auto& file : files) total += file.bytes;
    // Files are removed from the oldest mark onward until the total fits; a failed removal leaves
    // its bytes counted. Example: limit 10000 and three files of 4000 each: removing the oldest
    // leaves 8000, and the walk stops.
    if (total > maxDiskBytes_) {
        std::sort(files.begin(), files.end(), [](const DiskFile& a, const DiskFile& b) {
            return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec : a.used.tv_nsec < b.used.tv_nsec;
        });
        std::error_code ec;
        for (const auto& file : files) {
            if (total <= maxDiskBytes_) break;
            if (fs::remove(file.path, ec)) total -= file.bytes;
        }
    }
    // The total after trimming becomes diskBytes_ whether or not anything was removed.
    diskBytes_ = total;
}

std::size_t PixwellImageCache::diskBytes() const {
    std::size_t total = 0;
    // The folder is counted anew on each call on the calling thread, apart from diskBytes_.
    for (const auto& file : diskFiles(diskCachePath())) total += file.bytes;
    return total;
}

std::size_t PixwellImageCache::memoryCount() const {
    std::lock_guard lock(mutex_);
    return memory_.size();
}

std::size_t PixwellImageCache::memoryBytes() const {
    std::lock_guard lock(mutex_);
    return memoryBytes_;
}

std::size_t PixwellImageCache::diskCount() const {
    std::error_code ec;
    std::size_t count = 0;
    for (fs::directory_iterator it(diskCachePath(), ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) ++count;
    return count;
}

void PixwellImageCache::forget(std::map<std::string, Kept>::iterator it) {
    // The caller holds mutex_; memoryBytes_ and recent_ are kept in step with memory_.
    memoryBytes_ -= it->second.cost;
    recent_.erase(it->second.recent);
    memory_.erase(it);
}

void PixwellImageCache::evictToBounds() {
    // Takes entries from the back of recent_, the least recently used, until both the count and
    // the cost fit.
    while (!recent_.empty() && (memory_.size() > maxMemoryCount_ || memoryBytes_ > maxMemoryBytes_))
        forget(memory_.find(recent_.back()));
}

void PixwellImageCache::remember(const std::string& key, const std::shared_ptr<platform::Image>& image) {
    // The cost is computed before the lock is taken.
    const std::size_t cost = platform::memoryCost(*image);
    std::lock_guard lock(mutex_);
    auto it = memory_.find(key);
    // An existing entry for the key is removed first, so its cost is not counted twice and the key
    // moves to the front.
    if (it != memory_.end()) forget(it);
    // One picture past the whole bound would empty the cache for itself alone.
    if (maxMemoryCount_ == 0 || cost > maxMemoryBytes_) return;
    recent_.push_front(key);
    memory_[key] = {image, cost, recent_.begin()};
    memoryBytes_ += cost;
    // Example: with a bound of 3 and A, B, C held with A the oldest, remembering D evicts A.
    evictToBounds();
}
