#pragma once

#include <filesystem>
#include <functional>

#include "platform/services/SecretBackend.h"

namespace platform {

// Secrets in one JSON file that only its owner may read or write (mode
// 0600, in a 0700 directory). The file is read on every call, so a new path
// is a new store; a missing, unreadable or damaged file reads as empty. A
// write never replaces a damaged file: it is set aside beside itself
// (".damaged", logged) first, and nothing is written when it cannot be.
class FileSecretBackend : public SecretBackend {
public:
    // The path is asked for at every call (the data root may change).
    explicit FileSecretBackend(std::function<std::filesystem::path()> path);

    bool store(const std::string& service, const std::string& account, const std::string& secret) override;
    std::optional<std::string> lookup(const std::string& service, const std::string& account) override;
    bool remove(const std::string& service, const std::string& account) override;
    bool removeAll(const std::string& service) override;

private:
    std::function<std::filesystem::path()> path_;
};

}  // namespace platform
