#pragma once

#include <mutex>
#include <string>

#include "platform/services/SecretBackend.h"

namespace platform {

// The desktop's keyring through the freedesktop Secret Service (libsecret).
// It counts as available only when the session bus is reachable without
// starting one and a secret service already owns its name there; the check
// asks the bus with a short time-out (never starting a service) and is made
// once per bus address. Items carry the attributes "service" and "account".
class SecretServiceBackend : public SecretBackend {
public:
    static constexpr int kProbeTimeoutMs = 500;

    bool available() override;
    bool store(const std::string& service, const std::string& account, const std::string& secret) override;
    std::optional<std::string> lookup(const std::string& service, const std::string& account) override;
    bool remove(const std::string& service, const std::string& account) override;
    bool removeAll(const std::string& service) override;

    // The session bus address the desktop gives ($DBUS_SESSION_BUS_ADDRESS,
    // else the socket $XDG_RUNTIME_DIR/bus when it exists); "" when there is
    // none, so no bus is ever launched for the keyring.
    static std::string sessionBusAddress();
    // Whether a secret service owns its name on the bus at that address.
    static bool serviceRunning(const std::string& address, int timeoutMs);

private:
    std::mutex mutex_;
    bool probed_ = false;
    std::string probedAddress_;
    bool running_ = false;
};

}  // namespace platform
