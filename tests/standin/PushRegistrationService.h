#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "standin/Answer.h"
#include "standin/LoggedRequest.h"

namespace standin {

class StandinServer;

// The push-registration server: a GET that registers a signed-in user and a
// push token for one device. It keeps each registration it accepted.
class PushRegistrationService {
public:
    static constexpr const char* kRegisterPath = "/newappversion/apptest/daemon/push/APNs/registerDevice.php";

    struct Registration {
        std::string userID;       // "deviceuid"
        std::string deviceToken;  // "devicetoken", may be empty
        std::string device;       // "devicename": the device identifier
    };

    explicit PushRegistrationService(StandinServer& server);

    std::vector<Registration> registrations() const;

private:
    Answer registerDevice(const LoggedRequest& request);

    mutable std::mutex mutex_;
    std::vector<Registration> registrations_;
};

}  // namespace standin
