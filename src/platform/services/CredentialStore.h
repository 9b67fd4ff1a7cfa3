#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// Stand-in for the phone's protected credential store (keychain). Secrets
// live in one file under the data root that only its owner may read or
// write (mode 0600, in a 0700 directory); never in the database or the user
// defaults. The file is read on every call, so a test's fresh data root is
// a fresh store. Secrets are never logged or printed.
class CredentialStore {
public:
    static CredentialStore& shared();

    // false when the file could not be written (the secret is then not kept).
    bool setSecret(const std::string& service, const std::string& account, const std::string& secret);
    std::optional<std::string> secret(const std::string& service, const std::string& account) const;
    bool removeSecret(const std::string& service, const std::string& account);
    // Every secret of the service.
    bool removeAll(const std::string& service);

    // <data root>/Library/Keychain/credentials.json
    static std::filesystem::path filePath();

private:
    CredentialStore() = default;
    mutable std::mutex mutex_;
};

}  // namespace platform
