#include "platform/services/CredentialStore.h"

#include "platform/foundation/Directories.h"
#include "platform/foundation/Settings.h"
#include "platform/services/FileSecretBackend.h"
#include "platform/services/SecretServiceBackend.h"

namespace platform {

CredentialStore& CredentialStore::shared() {
    static CredentialStore instance(std::make_shared<SecretServiceBackend>([] { return Directories::standard().root(); }),
                                    std::make_shared<FileSecretBackend>(&CredentialStore::filePath));
    return instance;
}

CredentialStore::CredentialStore(std::shared_ptr<SecretBackend> keyring, std::shared_ptr<SecretBackend> file)
    : keyring_(std::move(keyring)), file_(std::move(file)) {}

std::filesystem::path CredentialStore::filePath() {
    return Directories::standard().root() / "Library" / "Keychain" / "credentials.json";
}

CredentialStore::Stores CredentialStore::stores() const {
    if (Settings::shared().string(kBackendSetting) == "file") return {file_.get(), nullptr};
    if (keyring_ && keyring_->available()) return {keyring_.get(), file_.get()};
    return {file_.get(), nullptr};
}

bool CredentialStore::setSecret(const std::string& service, const std::string& account, const std::string& secret) {
    std::lock_guard guard(mutex_);
    auto [active, other] = stores();
    if (active->store(service, account, secret)) {
        if (other) other->remove(service, account);
        return true;
    }
    // A keyring that refuses the secret (locked, gone) leaves it in the file
    // rather than losing it.
    return active != file_.get() && file_->store(service, account, secret);
}

std::optional<std::string> CredentialStore::secret(const std::string& service, const std::string& account) const {
    std::lock_guard guard(mutex_);
    auto [active, other] = stores();
    // While the keyring is in use the file only gains a secret the keyring
    // could not take or one written while the keyring was away, so a copy
    // there is the newer one: it moves over and wins.
    if (other) {
        if (auto moved = other->lookup(service, account)) {
            if (active->store(service, account, *moved)) other->remove(service, account);
            return moved;
        }
    }
    return active->lookup(service, account);
}

bool CredentialStore::removeSecret(const std::string& service, const std::string& account) {
    std::lock_guard guard(mutex_);
    auto [active, other] = stores();
    bool removed = active->remove(service, account);
    if (other) removed = other->remove(service, account) && removed;
    return removed;
}

bool CredentialStore::removeAll(const std::string& service) {
    std::lock_guard guard(mutex_);
    auto [active, other] = stores();
    bool removed = active->removeAll(service);
    if (other) removed = other->removeAll(service) && removed;
    return removed;
}

}  // namespace platform
