#include "common/PixwellImageCache.h"

#include <system_error>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/Files.h"
#include "platform/ui/DecodedImage.h"
#include "platform/ui/PictureHeader.h"

namespace fs = std::filesystem;

namespace {

// The cache holds only pictures the loader took, each within the picture
// limit; a larger file there was not written by it (damaged or replaced) and
// is not read, so a cache file costs no more than a download.
std::optional<std::string> readCachedPicture(const fs::path& path) {
    return platform::readFileUpTo(path, platform::kMaxPictureBytes).bytes;
}

}  // namespace

PixwellImageCache::PixwellImageCache() : io_(platform::DispatchQueue::serial("com.zorvek.PixwellImageCache")) {}

fs::path PixwellImageCache::diskCachePath() const {
    return platform::Directories::standard().caches() / kFolderName;
}

fs::path PixwellImageCache::cachePathForKey(const std::string& key) const {
    return diskCachePath() / platform::md5Hex(key);
}

std::shared_ptr<platform::Image> PixwellImageCache::imageFromMemoryCache(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = memory_.find(key);
    if (it == memory_.end()) return nullptr;
    recent_.splice(recent_.begin(), recent_, it->second.recent);
    return it->second.image;
}

std::shared_ptr<platform::Image> PixwellImageCache::imageFromDiskCache(const std::string& key) {
    if (auto image = imageFromMemoryCache(key)) return image;
    auto bytes = readCachedPicture(cachePathForKey(key));
    if (!bytes) return nullptr;
    auto image = platform::Image::fromData(*bytes);
    if (image) remember(key, image);
    return image;
}

void PixwellImageCache::queryDiskCache(const std::string& key,
                                       std::function<void(std::shared_ptr<platform::Image>, PixwellImageCacheType)> done) {
    if (!done) return;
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
    if (!toDisk || data.empty()) return;
    fs::path folder = diskCachePath();
    fs::path path = cachePathForKey(key);
    io_->async([folder, path, data] {
        std::error_code ec;
        fs::create_directories(folder, ec);
        // A cache that cannot be written only costs a later download.
        platform::writeFileAtomically(path, data);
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
        fs::remove(path, ec);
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
    io_->async([folder] {
        std::error_code ec;
        fs::remove_all(folder, ec);
    });
}

void PixwellImageCache::waitForDiskWork() { io_->sync([] {}); }

void PixwellImageCache::setMaxMemoryCount(std::size_t count) {
    std::lock_guard lock(mutex_);
    maxMemoryCount_ = count;
    evictToBounds();
}

void PixwellImageCache::setMaxMemoryBytes(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    maxMemoryBytes_ = bytes;
    evictToBounds();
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
    memoryBytes_ -= it->second.cost;
    recent_.erase(it->second.recent);
    memory_.erase(it);
}

void PixwellImageCache::evictToBounds() {
    while (!recent_.empty() && (memory_.size() > maxMemoryCount_ || memoryBytes_ > maxMemoryBytes_))
        forget(memory_.find(recent_.back()));
}

void PixwellImageCache::remember(const std::string& key, const std::shared_ptr<platform::Image>& image) {
    const std::size_t cost = platform::memoryCost(*image);
    std::lock_guard lock(mutex_);
    auto it = memory_.find(key);
    if (it != memory_.end()) forget(it);
    // One picture past the whole bound would empty the cache for itself alone.
    if (maxMemoryCount_ == 0 || cost > maxMemoryBytes_) return;
    recent_.push_front(key);
    memory_[key] = {image, cost, recent_.begin()};
    memoryBytes_ += cost;
    evictToBounds();
}
