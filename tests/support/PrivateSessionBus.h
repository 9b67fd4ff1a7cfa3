#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace testsupport {

// A session bus of the test's own: a dbus-daemon started in a temporary
// folder with a configuration that activates no services, so nothing of the
// machine's desktop answers on it. While it lives the platform's SessionBus
// uses it; afterwards the platform has no bus again, and the daemon is ended.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool running() const { return !address_.empty(); }
    const std::string& address() const { return address_; }

    // Takes a well-known name on the bus, as a running service would; the
    // name is held while the bus lives.
    bool claim(const char* name);
    // Waits (up to the limit, in real time) until some connection owns the name.
    bool waitForName(const char* name, int limitMs);

private:
    std::filesystem::path dir_;
    pid_t daemon_ = -1;
    std::string address_;
    GDBusConnection* claimant_ = nullptr;
};

}  // namespace testsupport
