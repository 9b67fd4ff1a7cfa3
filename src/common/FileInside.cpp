/*
 * Maps an untrusted name to a path directly inside one folder, using only its last component;
 * documentsFile does this for the documents directory.
 */
#include "common/FileInside.h"

#include "platform/foundation/Directories.h"

std::optional<std::filesystem::path> fileInside(const std::filesystem::path& dir, const std::string& name) {
    // A trailing separator, as in "a/b/", gives an empty filename and is refused.
    const std::filesystem::path last = std::filesystem::path(name).filename();
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    return dir / last;
}

std::optional<std::filesystem::path> documentsFile(const std::string& name) {
    return fileInside(platform::Directories::standard().documents(), name);
}
