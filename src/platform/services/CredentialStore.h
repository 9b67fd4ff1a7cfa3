#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/services/SecretBackend.h"

namespace platform {

// The protected credential store (keychain). Secrets go to the desktop's
// keyring (the Secret Service) when the desktop has one, else to one file
// under the data root that only its owner may read or write (mode 0600, in
// a 0700 directory); never to the database or the user defaults. Setting
// "keychain.backend" = "file" keeps them in the file and leaves the keyring
// alone even on a desktop.
//
// A secret the file kept while no keyring was there is still found once the
// keyring is: a lookup asks the file first, and a secret found there moves
// into the keyring (replacing an older copy). Writing a secret drops any
// copy in the file; removing one removes it from both. Secrets are never
// logged or printed.
class CredentialStore {
public:
    static constexpr const char* kBackendSetting = "keychain.backend";

    static CredentialStore& shared();

    // A store over the given keyring and file (tests); the keyring may be null.
    CredentialStore(std::shared_ptr<SecretBackend> keyring, std::shared_ptr<SecretBackend> file);

    // false when the secret could not be kept anywhere.
    bool setSecret(const std::string& service, const std::string& account, const std::string& secret);
    std::optional<std::string> secret(const std::string& service, const std::string& account) const;
    bool removeSecret(const std::string& service, const std::string& account);
    // Every secret of the service.
    bool removeAll(const std::string& service);

    // <data root>/Library/Keychain/credentials.json
    static std::filesystem::path filePath();

private:
    struct Stores {
        SecretBackend* active = nullptr;
        SecretBackend* other = nullptr;  // null when only the file is in use
    };
    Stores stores() const;

    std::shared_ptr<SecretBackend> keyring_;
    std::shared_ptr<SecretBackend> file_;
    mutable std::mutex mutex_;
};

}  // namespace platform
