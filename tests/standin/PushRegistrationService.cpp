#include "standin/PushRegistrationService.h"

#include <algorithm>
#include <cctype>

#include "standin/StandinServer.h"

namespace standin {

namespace {
bool isDeviceIdentifier(const std::string& text) {
    return text.size() == 32 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); });
}
}  // namespace

PushRegistrationService::PushRegistrationService(StandinServer& server) {
    server.route("GET", kRegisterPath, [this](const LoggedRequest& r) { return registerDevice(r); });
}

std::vector<PushRegistrationService::Registration> PushRegistrationService::registrations() const {
    std::lock_guard guard(mutex_);
    return registrations_;
}

Answer PushRegistrationService::registerDevice(const LoggedRequest& request) {
    // What the real server insists on: the register task and a device to
    // register; a user id and a token may be empty (signed out, no token yet).
    auto device = request.queryValue("devicename");
    if (request.queryValue("task") != "register" || !device || !isDeviceIdentifier(*device))
        return Answer::text("bad request", "text/plain; charset=utf-8", 400);
    std::lock_guard guard(mutex_);
    registrations_.push_back(
        {request.queryValue("deviceuid").value_or(""), request.queryValue("devicetoken").value_or(""), *device});
    return Answer::text("ok");
}

}  // namespace standin
