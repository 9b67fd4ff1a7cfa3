#include "platform/services/FileSecretBackend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/foundation/DamagedFile.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/JsonLimits.h"

namespace platform {

namespace {

// What the file holds; damaged when it is there but could not be read or
// understood (it then reads as empty).
struct Loaded {
    nlohmann::json root = nlohmann::json::object();
    std::optional<std::string> damaged;  // why
};

Loaded load(const std::filesystem::path& path) {
    // Tighten a file someone loosened before reading secrets out of it.
    auto read = readStoredFile(path, FileSecretBackend::kMaxFileBytes, /*ownerOnly=*/true);
    if (read.missing) return {};
    if (!read.bytes) {
        const std::string why = read.why(FileSecretBackend::kMaxFileBytes);
        // Never this store's own file: aside at once, so no call reads it again.
        if ((read.tooLarge || read.notRegular) && setDamagedFileAside(path, "credential file", why)) return {};
        return {nlohmann::json::object(), why};
    }
    auto root = platform::parseJsonWithinDepth(*read.bytes);
    if (root.is_object()) return {std::move(root), std::nullopt};
    return {nlohmann::json::object(), "not a JSON object"};
}

// The file and the system's cause only: never what was being stored.
bool notWritten(const std::filesystem::path& path, int cause) {
    std::fprintf(stderr, "credential file %s: not written (%s)\n", path.c_str(), std::strerror(cause));
    return false;
}

// Atomic replace, with the temporary file created owner-only from the start,
// so the secrets are never readable by others even for a moment.
bool save(const std::filesystem::path& path, const Loaded& loaded) {
    // Secrets a damaged file still holds may be recovered by hand: it goes
    // aside rather than under the new file, and nothing is written if it cannot.
    if (loaded.damaged && !setDamagedFileAside(path, "credential file", *loaded.damaged)) return false;
    const nlohmann::json& root = loaded.root;
    const std::string bytes = root.dump();
    if (bytes.size() > FileSecretBackend::kMaxFileBytes) {
        std::fprintf(stderr, "credential file %s: not written (longer than %zu bytes)\n", path.c_str(),
                     FileSecretBackend::kMaxFileBytes);
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    ::chmod(path.parent_path().c_str(), S_IRWXU);
    if (!platform::writePrivateFileAtomically(path, bytes)) return notWritten(path, errno);
    return true;
}

}  // namespace

FileSecretBackend::FileSecretBackend(std::function<std::filesystem::path()> path) : path_(std::move(path)) {}

bool FileSecretBackend::store(const std::string& service, const std::string& account, const std::string& secret) {
    if (secret.size() > kMaxSecretBytes) {
        // The service only: never the secret, nor whose it is.
        std::fprintf(stderr, "credential store: a secret of %zu bytes for %s is longer than %zu and not stored\n",
                     secret.size(), service.c_str(), kMaxSecretBytes);
        return false;
    }
    auto path = path_();
    auto loaded = load(path);
    auto& root = loaded.root;
    if (!root[service].is_object()) root[service] = nlohmann::json::object();
    root[service][account] = secret;
    return save(path, loaded);
}

std::optional<std::string> FileSecretBackend::lookup(const std::string& service, const std::string& account) {
    auto root = load(path_()).root;
    auto group = root.find(service);
    if (group == root.end() || !group->is_object()) return std::nullopt;
    auto item = group->find(account);
    if (item == group->end() || !item->is_string()) return std::nullopt;
    return item->get<std::string>();
}

bool FileSecretBackend::remove(const std::string& service, const std::string& account) {
    auto path = path_();
    auto loaded = load(path);
    auto group = loaded.root.find(service);
    if (group == loaded.root.end() || !group->is_object() || !group->contains(account)) return true;
    group->erase(account);
    return save(path, loaded);
}

bool FileSecretBackend::removeAll(const std::string& service) {
    auto path = path_();
    auto loaded = load(path);
    if (!loaded.root.contains(service)) return true;
    loaded.root.erase(service);
    return save(path, loaded);
}

}  // namespace platform
