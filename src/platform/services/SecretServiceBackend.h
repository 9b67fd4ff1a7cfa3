#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "platform/services/DataRootIdentity.h"
#include "platform/services/SecretBackend.h"

namespace platform {

// The desktop's keyring through the freedesktop Secret Service (libsecret).
// It counts as available only when the session bus is reachable without
// starting one and a secret service already owns its name there; the check
// asks the bus with a short time-out (never starting a service) and is made
// once per bus address.
//
// Items carry the attributes "service", "account" and "root-id": the identity
// kept inside the data root (DataRootIdentity), so each root keeps its own
// sign-in wherever it is moved, and a sign-out in one leaves the others
// signed in. A copy of a root (cp -a carries the identity file along) is
// told from a move by the items' paths: when the root an item names still
// holds the same id in a file of its own, the root reading it is a copy and
// takes a new id with a copy of those sign-ins, so neither root's sign-out
// reaches the other; a moved root moves its items to its new path, so each
// account keeps one item. An item of this root's account written at its present path under
// an identity since lost (its file damaged or deleted) is taken over, so the
// user stays signed in. Items of the two earlier forms are still read: one keyed by the
// root's resolved path is taken over by the root at that path (and goes);
// one of the previous version (service and account alone, shared by every
// root of that account) is copied and stays. A sign-out removes this root's
// items and the earlier items of its own accounts, never another account's.
// So a second root of the same account that was not started since the
// upgrade opens signed out after the first root's sign-out, as it did when
// both shared the item; one started since holds its own copy and stays.
class SecretServiceBackend : public SecretBackend {
public:
    static constexpr int kProbeTimeoutMs = 500;

    // The data root asked at each use (a program's --home, a test's folder).
    explicit SecretServiceBackend(std::function<std::filesystem::path()> dataRoot);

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
    // The root's path as items keyed by path name it: absolute, links resolved.
    std::string rootPath() const;
    // This root's identity; a copy of a root renews its own here, and a root
    // moved here takes its items along (see the class comment).
    std::optional<DataRootIdentity::Identity> identity();
    bool storeFor(const DataRootIdentity::Identity& root, const std::string& service, const std::string& account,
                  const std::string& secret);

    std::function<std::filesystem::path()> dataRoot_;
    std::mutex mutex_;
    bool probed_ = false;
    std::string probedAddress_;
    bool running_ = false;
};

}  // namespace platform
