#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
// longer than it ever writes (sparse, so it costs the disk nothing), a
// FIFO, whose open for reading waits for a writer that never comes, or a
// link to a FIFO or to a folder outside the data root (outsideFolder()),
// where nothing may be renamed, created or truncated.
enum class StoredFileStandIn { Sparse500MB, Fifo, LinkToFifoOutside, LinkToFolderOutside };

inline constexpr std::uint64_t kSparseStandInBytes = 500ull * 1000 * 1000;

inline std::string describe(StoredFileStandIn kind) {
    switch (kind) {
        case StoredFileStandIn::Fifo: return "a FIFO";
        case StoredFileStandIn::LinkToFifoOutside: return "a link to a FIFO outside the data root";
        case StoredFileStandIn::LinkToFolderOutside: return "a link to a folder outside the data root";
        default: return "a sparse file of 500 MB";
    }
}

inline bool isLink(StoredFileStandIn kind) {
    return kind == StoredFileStandIn::LinkToFifoOutside || kind == StoredFileStandIn::LinkToFolderOutside;
}

inline const std::vector<StoredFileStandIn>& storedFileStandIns() {
    static const std::vector<StoredFileStandIn> kinds = {StoredFileStandIn::Sparse500MB, StoredFileStandIn::Fifo,
                                                         StoredFileStandIn::LinkToFifoOutside,
                                                         StoredFileStandIn::LinkToFolderOutside};
    return kinds;
}

// A folder of the test program's own, outside every data root, where the
// targets of links are put; removed when the program ends.
class OutsideFolder {
public:
    static OutsideFolder& shared() {
        static OutsideFolder folder;
        return folder;
    }
    const std::filesystem::path& path() const { return path_; }
    // A new name in the folder, remembered as placed there by the test.
    std::filesystem::path newName(const std::string& stem) {
        auto name = path_ / (stem + "-" + std::to_string(++made_));
        placed_.push_back(name);
        return name;
    }
    const std::vector<std::filesystem::path>& placed() const { return placed_; }
    ~OutsideFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

private:
    OutsideFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zorvek-outside-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    std::filesystem::path path_;
    int made_ = 0;
    std::vector<std::filesystem::path> placed_;
};

inline const std::filesystem::path& outsideFolder() { return OutsideFolder::shared().path(); }

// What the test put outside is as it put it there, and nothing else is
// there: no target renamed, truncated or filled, no file made beside one.
// Each placed FIFO is still a FIFO, each folder still an empty folder, each
// regular file still holds bytes (its placer checks which).
inline bool nothingOutsideTouched() {
    std::error_code ec;
    const auto& placed = OutsideFolder::shared().placed();
    std::size_t present = 0;
    for (const auto& entry : std::filesystem::directory_iterator(outsideFolder(), ec)) {
        if (std::find(placed.begin(), placed.end(), entry.path()) == placed.end()) return false;
        ++present;
    }
    if (ec) return false;
    for (const auto& name : placed) {
        struct stat info {};
        if (::lstat(name.c_str(), &info) != 0) return false;
        if (S_ISDIR(info.st_mode) && !std::filesystem::is_empty(name, ec)) return false;
    }
    return present == placed.size();
}

// Puts the stand-in at path (replacing what was there); false when it could not.
inline bool placeStandIn(const std::filesystem::path& path, StoredFileStandIn kind) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::filesystem::remove(path, ec);
    if (kind == StoredFileStandIn::Fifo) return ::mkfifo(path.c_str(), 0600) == 0;
    if (kind == StoredFileStandIn::LinkToFifoOutside) {
        const auto target = OutsideFolder::shared().newName("fifo");
        return ::mkfifo(target.c_str(), 0600) == 0 && ::symlink(target.c_str(), path.c_str()) == 0;
    }
    if (kind == StoredFileStandIn::LinkToFolderOutside) {
        const auto target = OutsideFolder::shared().newName("folder");
        return ::mkdir(target.c_str(), 0700) == 0 && ::symlink(target.c_str(), path.c_str()) == 0;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool sized = ::ftruncate(fd, off_t(kSparseStandInBytes)) == 0;
    ::close(fd);
    return sized;
}

// Moves the file at path outside the data root and puts a link to it in its
// place, as a dotfile manager keeps the user's files. Gives the target.
inline std::filesystem::path linkToOutside(const std::filesystem::path& path) {
    const auto target = OutsideFolder::shared().newName(path.filename().string());
    std::error_code ec;
    std::filesystem::copy_file(path, target, ec);
    if (ec) return {};
    std::filesystem::remove(path, ec);
    std::filesystem::create_symlink(target, path, ec);
    return ec ? std::filesystem::path() : target;
}

// The stand-in is no longer where the file was: something moved it aside
// (beside it, under a name of its own) or the program's own file took its place.
inline bool standInGone(const std::filesystem::path& path, StoredFileStandIn kind) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return true;
    if (isLink(kind)) return !S_ISLNK(info.st_mode);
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
