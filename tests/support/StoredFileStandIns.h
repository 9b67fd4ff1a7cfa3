#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/RealTimeBound.h"

namespace testsupport {

// What may stand where the program keeps a file of its own: a file far
// longer than it ever writes (sparse, so it costs the disk nothing), or a
// FIFO, whose open for reading waits for a writer that never comes.
enum class StoredFileStandIn { Sparse500MB, Fifo };

inline constexpr std::uint64_t kSparseStandInBytes = 500ull * 1000 * 1000;

inline std::string describe(StoredFileStandIn kind) {
    return kind == StoredFileStandIn::Fifo ? "a FIFO" : "a sparse file of 500 MB";
}

inline const std::vector<StoredFileStandIn>& storedFileStandIns() {
    static const std::vector<StoredFileStandIn> kinds = {StoredFileStandIn::Sparse500MB, StoredFileStandIn::Fifo};
    return kinds;
}

// Puts the stand-in at path (replacing what was there); false when it could not.
inline bool placeStandIn(const std::filesystem::path& path, StoredFileStandIn kind) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::filesystem::remove(path, ec);
    if (kind == StoredFileStandIn::Fifo) return ::mkfifo(path.c_str(), 0600) == 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool sized = ::ftruncate(fd, off_t(kSparseStandInBytes)) == 0;
    ::close(fd);
    return sized;
}

// The stand-in is no longer where the file was: something moved it aside
// (beside it, under a name of its own) or the program's own file took its place.
inline bool standInGone(const std::filesystem::path& path, StoredFileStandIn kind) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return true;
    if (kind == StoredFileStandIn::Fifo) return !S_ISFIFO(info.st_mode);
    return std::uint64_t(info.st_size) != kSparseStandInBytes;
}

// Files beside path whose names start with path's name and a ".damaged".
inline std::vector<std::filesystem::path> setAsideBeside(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    const std::string prefix = path.filename().string() + ".damaged";
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), ec))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    return found;
}

// Runs work and says whether it returned by itself within a generous bound.
// Past the bound, a reader that waits on the FIFO at path is given a writer
// that goes at once, so it sees the FIFO's end and the test fails instead of
// hanging.
inline bool returnsWithoutWaitingOn(const std::filesystem::path& path, const std::function<void()>& work) {
    std::atomic<bool> done{false}, released{false};
    std::thread watchdog([&] {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(realTimeBound(kWaitSeconds)));
        while (!done) {
            if (std::chrono::steady_clock::now() > until) {
                const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) {
                    released = true;
                    ::close(writer);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    work();
    done = true;
    watchdog.join();
    return !released;
}

}  // namespace testsupport
