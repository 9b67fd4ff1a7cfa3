#include "platform/services/FileSecretBackend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/foundation/Files.h"
#include "platform/foundation/JsonLimits.h"

namespace platform {

namespace {

nlohmann::json load(const std::filesystem::path& path) {
    if (!std::filesystem::exists(path)) return nlohmann::json::object();
    // Tighten a file someone loosened before reading secrets out of it.
    ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
    auto bytes = readFile(path);
    if (!bytes) return nlohmann::json::object();
    auto root = platform::parseJsonWithinDepth(*bytes);
    return root.is_object() ? root : nlohmann::json::object();
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Atomic replace, with the temporary file created owner-only from the start,
// so the secrets are never readable by others even for a moment.
bool save(const std::filesystem::path& path, const nlohmann::json& root) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    ::chmod(path.parent_path().c_str(), S_IRWXU);
    auto temp = path;
    temp += ".tmp";
    ::unlink(temp.c_str());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, root.dump()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

FileSecretBackend::FileSecretBackend(std::function<std::filesystem::path()> path) : path_(std::move(path)) {}

bool FileSecretBackend::store(const std::string& service, const std::string& account, const std::string& secret) {
    auto path = path_();
    auto root = load(path);
    if (!root[service].is_object()) root[service] = nlohmann::json::object();
    root[service][account] = secret;
    return save(path, root);
}

std::optional<std::string> FileSecretBackend::lookup(const std::string& service, const std::string& account) {
    auto root = load(path_());
    auto group = root.find(service);
    if (group == root.end() || !group->is_object()) return std::nullopt;
    auto item = group->find(account);
    if (item == group->end() || !item->is_string()) return std::nullopt;
    return item->get<std::string>();
}

bool FileSecretBackend::remove(const std::string& service, const std::string& account) {
    auto path = path_();
    auto root = load(path);
    auto group = root.find(service);
    if (group == root.end() || !group->is_object() || !group->contains(account)) return true;
    group->erase(account);
    return save(path, root);
}

bool FileSecretBackend::removeAll(const std::string& service) {
    auto path = path_();
    auto root = load(path);
    if (!root.contains(service)) return true;
    root.erase(service);
    return save(path, root);
}

}  // namespace platform
