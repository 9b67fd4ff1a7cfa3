/*
 * Works out the data root and makes the folders under it on demand. A root set with setRoot wins.
 * Otherwise the environment is read on each call, trying the program's home variable, then an
 * absolute XDG data directory, then the home directory, then the temporary directory. Each getter
 * creates its directory before returning it and ignores failure.
 */
#include "platform/foundation/Directories.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

namespace {

std::filesystem::path environmentPath(const char* name) {
    const char* value = std::getenv(name);
    // An unset or empty variable counts as absent.
    if (!value || !*value) return {};
    return value;
}

std::filesystem::path homeDirectory() {
    if (auto home = environmentPath("HOME"); !home.empty()) return home;
    // sysconf gives -1 when there is no fixed limit; 16384 bytes is used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // The user's password entry is the fallback when HOME is unset or empty; if no entry is found,
    // the result is an empty path.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

std::filesystem::path defaultRoot() {
    if (auto home = environmentPath("ZORVEK_HOME"); !home.empty()) return std::filesystem::absolute(home);
    // The XDG rules ignore a relative data directory.
    if (auto data = environmentPath("XDG_DATA_HOME"); data.is_absolute()) return data / "zorvek";
    if (auto home = homeDirectory(); !home.empty()) return home / ".local" / "share" / "zorvek";
    return std::filesystem::temp_directory_path() / "zorvek";
}

}  // namespace

Directories& Directories::standard() {
    static Directories directories;
    return directories;
}

Directories::Directories() = default;

void Directories::setRoot(const std::filesystem::path& root) {
    std::error_code ec;
    // A relative root is made absolute against the current directory now, so a later change of
    // directory does not move it; an empty root clears the choice.
    auto absolute = root.empty() ? root : std::filesystem::absolute(root, ec);
    std::lock_guard guard(mutex_);
    // If making it absolute fails, the root is kept as given.
    root_ = ec ? root : absolute;
}

std::filesystem::path Directories::root() const {
    std::filesystem::path root;
    {
        std::lock_guard guard(mutex_);
        // Copied under the lock and used outside it, so the environment lookup and directory
        // creation run unlocked.
        root = root_;
    }
    // Without a chosen root the environment decides, read each time so that it can change.
    return ensure(root.empty() ? defaultRoot() : root);
}

std::filesystem::path Directories::documents() const { return ensure(root() / "Documents"); }
// Each getter goes through root(), which makes the root too, so every folder on the path exists.
std::filesystem::path Directories::caches() const { return ensure(root() / "Library" / "Caches"); }
std::filesystem::path Directories::preferences() const { return ensure(root() / "Library" / "Preferences"); }
std::filesystem::path Directories::temporary() const { return ensure(root() / "tmp"); }

std::filesystem::path Directories::ensure(const std::filesystem::path& p) const {
    // A directory that cannot be made is reported by the file operation that needs it.
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    return p;
}

}  // namespace platform
