/*
 * Keeps the data root private in two ways. A process-wide umask of 077 covers everything made from
 * then on, and a start-up pass clears group and other bits on what already exists. The user's
 * original mask is captured before it is replaced, so userMask can still report it.
 */
#include "platform/foundation/DataRootPrivacy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <system_error>

namespace platform {

namespace {

constexpr mode_t kOthersBits = S_IRWXG | S_IRWXO;

std::atomic<mode_t>& savedUserMask() {
    // umask can only be read by setting it, so it is set to 0 and put straight back; the lambda
    // runs once, on first call.
    static std::atomic<mode_t> mask{[] {
        const mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }()};
    return mask;
}

// Takes group's and others' bits off what this user owns; a link is left
// as it is (what it leads to may be outside the root).
void tightenOne(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return;
    // Skips anything another user owns and anything with no group or other bits to take away.
    // Otherwise only the owner's bits and the special bits are kept: 0755 becomes 0700 and 0644
    // becomes 0600.
    if (info.st_uid != ::getuid() || (info.st_mode & kOthersBits) == 0) return;
    ::chmod(path.c_str(), info.st_mode & 07700 & ~kOthersBits);
}

void tightenTree(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec))) return;
    tightenOne(folder);
    std::filesystem::recursive_directory_iterator walk(folder, std::filesystem::directory_options::skip_permission_denied,
                                                        ec);
    // Iteration stops at the first error. Directories the user cannot read are passed over, and
    // links to directories are not descended into.
    for (const std::filesystem::recursive_directory_iterator end; !ec && walk != end; walk.increment(ec))
        tightenOne(walk->path());
}

}  // namespace

void DataRootPrivacy::makeNewFilesPrivate() {
    // With 077 as the mask, a folder made with 0777 ends up 0700 and a file made with 0666 ends up
    // 0600.
    const mode_t previous = ::umask(S_IRWXG | S_IRWXO);
    savedUserMask().store(previous);
}

mode_t DataRootPrivacy::userMask() { return savedUserMask().load(); }

void DataRootPrivacy::tighten(const std::filesystem::path& root, bool rootChosenByUser) {
    // A root the user chose keeps its own mode; the three program folders below it are tightened
    // either way.
    if (!rootChosenByUser) tightenOne(root);
    for (const char* own : {"Documents", "Library", "tmp"}) tightenTree(root / own);
}

}  // namespace platform
