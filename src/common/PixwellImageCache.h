#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Image.h"

enum class PixwellImageCacheType { None, Disk, Memory };

// Downloaded images by the address they were asked for: a memory cache of
// the most recently used images and a disk cache of their bytes in the
// caches directory. Disk file names are digests of the address, so no
// address can name a file outside the cache's folder.
//
// The memory cache is bounded in images and in bytes (each image's encoded
// bytes and its decoded pixels, platform::memoryCost): a hundred pictures of
// outside size would otherwise keep over a gigabyte of pixels for a run.
// 32 MiB holds eleven screens' worth of pictures at the screen's 640 x 1136
// device pixels, or over a hundred 240-pixel covers; a picture larger than
// the whole bound is served from the disk cache instead of memory.
//
// The disk cache is bounded in bytes too: past 64 MiB (sixteen of the
// largest pictures the loader takes, hundreds of covers), the files used
// longest ago (written or read, by their modification time) are removed,
// after each write of a run and at its first disk work (what earlier runs
// left). A file there that is no regular file or is larger than a picture
// may be is never read: it is set aside (".damaged", logged), and ages out
// like any other file.
class PixwellImageCache {
public:
    static constexpr std::size_t kDefaultMaxMemoryCount = 100;
    static constexpr std::size_t kDefaultMaxMemoryBytes = 32 * 1024 * 1024;
    static constexpr std::size_t kDefaultMaxDiskBytes = 64 * 1024 * 1024;
    static constexpr const char* kFolderName = "com.zorvek.PixwellImageCache.default";

    PixwellImageCache();

    std::shared_ptr<platform::Image> imageFromMemoryCache(const std::string& key);
    // Reads the disk cache now (and keeps what it finds in memory).
    std::shared_ptr<platform::Image> imageFromDiskCache(const std::string& key);
    // Memory first, at once; otherwise the disk off the main thread. done
    // runs on the main thread (at once for a memory hit).
    void queryDiskCache(const std::string& key,
                        std::function<void(std::shared_ptr<platform::Image>, PixwellImageCacheType)> done);
    // Keeps the image in memory and, when toDisk, writes data (the bytes as
    // downloaded) to disk in the background.
    void storeImage(const std::shared_ptr<platform::Image>& image, const std::string& data, const std::string& key,
                    bool toDisk = true);
    void removeImageForKey(const std::string& key);

    void clearMemory();
    // Removes every file of the disk cache (in the background).
    void clearDisk();
    // Returns when the background disk work asked for so far has been done.
    void waitForDiskWork();

    void setMaxMemoryCount(std::size_t count);
    void setMaxMemoryBytes(std::size_t bytes);
    // Trims the folder to the new bound in the background.
    void setMaxDiskBytes(std::size_t bytes);
    std::size_t memoryCount() const;
    // What the images kept in memory cost, by platform::memoryCost.
    std::size_t memoryBytes() const;
    std::size_t diskCount() const;
    // The bytes of the folder's files now (it is read afresh).
    std::size_t diskBytes() const;

    // The folder, under the data root's caches directory.
    std::filesystem::path diskCachePath() const;
    std::filesystem::path cachePathForKey(const std::string& key) const;

private:
    struct Kept {
        std::shared_ptr<platform::Image> image;
        std::size_t cost = 0;
        std::list<std::string>::iterator recent;
    };
    void remember(const std::string& key, const std::shared_ptr<platform::Image>& image);
    // With mutex_ held.
    void forget(std::map<std::string, Kept>::iterator it);
    void evictToBounds();
    // On io_: the folder's files, oldest used first, removed until the rest
    // fits the disk bound; a write of bytes (replacing what was there) first.
    void trimDisk();
    void countWrite(std::size_t bytes, std::size_t replaced);

    mutable std::mutex mutex_;
    std::list<std::string> recent_;  // most recent first
    std::map<std::string, Kept> memory_;
    std::size_t memoryBytes_ = 0;
    std::size_t maxMemoryCount_ = kDefaultMaxMemoryCount;
    std::size_t maxMemoryBytes_ = kDefaultMaxMemoryBytes;
    std::shared_ptr<platform::DispatchQueue> io_;
    // io_ only: the bytes of the folder, counted at the first disk work of
    // the run and kept up to date by its writes.
    std::optional<std::size_t> diskBytes_;
    std::size_t maxDiskBytes_ = kDefaultMaxDiskBytes;
};
