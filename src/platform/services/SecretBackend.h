#pragma once

#include <optional>
#include <string>

namespace platform {

// One place secrets can be kept, by service and account. Implementations
// never log or print a secret.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;

    // Whether the place can be used right now (a desktop keyring may be
    // absent); a plain file always can.
    virtual bool available() { return true; }
    // false when the secret could not be kept.
    virtual bool store(const std::string& service, const std::string& account, const std::string& secret) = 0;
    virtual std::optional<std::string> lookup(const std::string& service, const std::string& account) = 0;
    // true when nothing of that name is left afterwards.
    virtual bool remove(const std::string& service, const std::string& account) = 0;
    // Every secret of the service kept for this data root (a sign-out).
    virtual bool removeAll(const std::string& service) = 0;
};

}  // namespace platform
