/*
 * Places stream buffer files in a streams folder under the data root's temporary directory and
 * removes leftovers by their name prefix. folder creates the directory on every call, so
 * nameTemplate, isBufferFile and clearLeftovers all work on an existing folder when it can be
 * made. clearLeftoversOnce limits the sweep to once per data root per process.
 */
#include "platform/audio/StreamBufferFiles.h"

#include <mutex>
#include <set>
#include <system_error>

#include "platform/foundation/Directories.h"

namespace platform {

namespace {

constexpr const char* kFolderName = "streams";
constexpr const char* kNamePrefix = "buffer-";
constexpr const char* kNameTemplate = "buffer-XXXXXX";

}  // namespace

std::filesystem::path StreamBufferFiles::folder() {
    auto path = Directories::standard().temporary() / kFolderName;
    std::error_code ec;
    // Errors are ignored; if the folder still does not exist, the directory_iterator given ec
    // yields no entries.
    std::filesystem::create_directories(path, ec);
    return path;
}

std::string StreamBufferFiles::nameTemplate() { return (folder() / kNameTemplate).string(); }

bool StreamBufferFiles::isBufferFile(const std::filesystem::path& path) {
    // rfind with position 0 tests for the prefix: "buffer-a1b2c3" matches, "old-buffer-x" does
    // not.
    return path.parent_path() == folder() && path.filename().string().rfind(kNamePrefix, 0) == 0;
}

size_t StreamBufferFiles::clearLeftovers() {
    size_t removed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder(), ec)) {
        std::error_code entryError;
        // Directories and entries whose type cannot be read are skipped.
        if (!entry.is_regular_file(entryError)) continue;
        if (entry.path().filename().string().rfind(kNamePrefix, 0) != 0) continue;
        if (std::filesystem::remove(entry.path(), entryError)) ++removed;
    }
    return removed;
}

void StreamBufferFiles::clearLeftoversOnce() {
    static std::mutex mutex;
    static std::set<std::filesystem::path> cleared;
    const auto root = Directories::standard().root();
    {
        std::lock_guard guard(mutex);
        // A root inserted before makes insert return false; the sweep itself runs after the lock
        // is dropped.
        if (!cleared.insert(root).second) return;
    }
    clearLeftovers();
}

}  // namespace platform
