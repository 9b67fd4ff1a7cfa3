#include "platform/services/CredentialStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform/foundation/Directories.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/JsonLimits.h"

namespace platform {

namespace {

// The whole store; a missing, unreadable or damaged file reads as empty
// rather than failing the caller, who then simply finds no secret.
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
bool store(const std::filesystem::path& path, const nlohmann::json& root) {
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

CredentialStore& CredentialStore::shared() {
    static CredentialStore instance;
    return instance;
}

std::filesystem::path CredentialStore::filePath() {
    return Directories::standard().root() / "Library" / "Keychain" / "credentials.json";
}

bool CredentialStore::setSecret(const std::string& service, const std::string& account, const std::string& secret) {
    std::lock_guard guard(mutex_);
    auto path = filePath();
    auto root = load(path);
    if (!root[service].is_object()) root[service] = nlohmann::json::object();
    root[service][account] = secret;
    return store(path, root);
}

std::optional<std::string> CredentialStore::secret(const std::string& service, const std::string& account) const {
    std::lock_guard guard(mutex_);
    auto root = load(filePath());
    auto group = root.find(service);
    if (group == root.end() || !group->is_object()) return std::nullopt;
    auto item = group->find(account);
    if (item == group->end() || !item->is_string()) return std::nullopt;
    return item->get<std::string>();
}

bool CredentialStore::removeSecret(const std::string& service, const std::string& account) {
    std::lock_guard guard(mutex_);
    auto path = filePath();
    auto root = load(path);
    auto group = root.find(service);
    if (group == root.end() || !group->is_object() || !group->contains(account)) return true;
    group->erase(account);
    return store(path, root);
}

bool CredentialStore::removeAll(const std::string& service) {
    std::lock_guard guard(mutex_);
    auto path = filePath();
    auto root = load(path);
    if (!root.contains(service)) return true;
    root.erase(service);
    return store(path, root);
}

}  // namespace platform
