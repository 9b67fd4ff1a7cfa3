#pragma once

#include <string>
#include <vector>

#include "support/BusClient.h"

namespace testsupport {

// The desktop's notification service as a test plays it: it owns the
// service's name on the bus and keeps every notification it is sent.
class FakeNotificationServer {
public:
    struct Received {
        std::string appName;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;
        std::string icon;
        std::string desktopEntry;  // the "desktop-entry" hint
        unsigned id = 0;           // the id the server answered with
    };

    explicit FakeNotificationServer(const std::string& busAddress);
    ~FakeNotificationServer();

    bool ready() const { return registration_ != 0; }
    void iterate() { client_.iterate(); }
    const std::vector<Received>& received() const { return received_; }
    // The user chose an action of notification id: the server says so to
    // everyone on the bus, as a desktop's server does.
    void invokeAction(unsigned id, const std::string& key);

private:
    BusClient client_;
    unsigned registration_ = 0;
    std::vector<Received> received_;
};

}  // namespace testsupport
