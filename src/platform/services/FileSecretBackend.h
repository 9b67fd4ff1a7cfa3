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
//
// The file is outside input when read back: a file longer than any this
// store writes, or no regular file (a FIFO, a folder, a link to one), is
// never read and its name goes aside at once; the store then starts empty.
// A link to a regular file (a dotfile kept elsewhere) is read and written
// through.
class FileSecretBackend : public SecretBackend {
public:
    // A longer secret (a token a service sent) is not stored: store() fails.
    static constexpr std::size_t kMaxSecretBytes = 16 * 1024;
    // The file is never written longer, nor read when it is.
    static constexpr std::size_t kMaxFileBytes = 256 * 1024;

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
