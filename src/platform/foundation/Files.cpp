#include "platform/foundation/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <random>

namespace platform {

namespace {

// A descriptor closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

std::string randomSuffix() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(engine()));
    return text;
}

bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

// Makes the rename durable; a failure here does not undo the write, so it is ignored.
void syncDirectory(const std::filesystem::path& dir) {
    FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

namespace {

BoundedRead readOpened(const std::filesystem::path& path, std::size_t maxBytes, bool ownerOnly) {
    // What the name leads to (through the user's links) is looked at before
    // it is opened: a device or a FIFO is never opened at all.
    struct stat found {};
    if (::stat(path.c_str(), &found) == 0 && !S_ISREG(found.st_mode)) {
        BoundedRead result;
        result.notRegular = true;
        return result;
    }
    // O_NONBLOCK: a FIFO put there since would otherwise wait for a writer.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        BoundedRead result;
        result.missing = errno == ENOENT || errno == ENOTDIR;
        result.notRegular = errno == ELOOP || errno == ENXIO;
        return result;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return {};
    if (!S_ISREG(info.st_mode)) {
        BoundedRead result;
        result.notRegular = true;
        return result;
    }
    if (ownerOnly && (info.st_mode & 077) != 0) ::fchmod(fd.get(), S_IRUSR | S_IWUSR);
    if (std::uintmax_t(info.st_size) > maxBytes) return {std::nullopt, true};
    std::string out;
    out.reserve(size_t(info.st_size));
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return {};
        }
        if (n == 0) break;
        // A file that grows while it is read is held to the same bound.
        if (out.size() + size_t(n) > maxBytes) return {std::nullopt, true};
        out.append(buffer, size_t(n));
    }
    BoundedRead result;
    result.bytes = std::move(out);
    return result;
}

}  // namespace

std::string BoundedRead::why(std::size_t maxBytes) const {
    if (tooLarge) return "larger than " + std::to_string(maxBytes) + " bytes";
    if (notRegular) return "not a regular file";
    return "unreadable";
}

BoundedRead readFileUpTo(const std::filesystem::path& path, std::size_t maxBytes) {
    return readOpened(path, maxBytes, false);
}

BoundedRead readStoredFile(const std::filesystem::path& path, std::size_t maxBytes, bool ownerOnly) {
    return readOpened(path, maxBytes, ownerOnly);
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
    return readFileUpTo(path, std::numeric_limits<std::size_t>::max()).bytes;
}

namespace {

// The name a write replaces. A link the user made to a regular file (a
// dotfile kept elsewhere) is written through, at its target, so the file
// stays his and the link stays a link; a rename over the link would put the
// program's own file in its place. Any other name (a file, no file yet, a
// link that leads nowhere or to something else) is replaced where it is,
// inside the data root.
std::filesystem::path writtenName(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return path;
    auto target = std::filesystem::canonical(path, ec);
    if (ec || !std::filesystem::is_regular_file(std::filesystem::status(target, ec))) return path;
    return target;
}

bool writeAtomically(const std::filesystem::path& name, std::string_view bytes, bool ownerOnly) {
    if (name.filename().empty()) {
        errno = EINVAL;
        return false;
    }
    const std::filesystem::path path = writtenName(name);
    std::filesystem::path dir = path.parent_path();
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);  // a real failure shows up in open() below
    }
    std::filesystem::path temp = path;
    temp += ".tmp-" + randomSuffix();

    // Our files are the user's own: new ones are private, a replaced one keeps its mode.
    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat existing {};
    if (!ownerOnly && ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;

    FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (fd.get() < 0) return false;
    bool ok = writeAll(fd.get(), bytes) && ::fchmod(fd.get(), mode) == 0 && ::fsync(fd.get()) == 0;
    int cause = ok ? 0 : errno;
    if (!fd.close() && ok) {
        ok = false;
        cause = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        cause = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        // The first failure is the cause the caller reports, not the clean-up's.
        errno = cause;
        return false;
    }
    syncDirectory(dir.empty() ? std::filesystem::path(".") : dir);
    return true;
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    return writeAtomically(path, bytes, /*ownerOnly=*/false);
}

bool writePrivateFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    return writeAtomically(path, bytes, /*ownerOnly=*/true);
}

}  // namespace platform
