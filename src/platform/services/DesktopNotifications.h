#pragma once

#include <optional>
#include <string>

namespace platform {

// The desktop's notification service (org.freedesktop.Notifications) and its
// launcher badge, reached over the session bus. The calls are sent without
// waiting for their answers; without a session bus they do nothing. Nothing
// of what is shown is logged.
class DesktopNotifications {
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";

    // Shows body under the application's name; action names the default action.
    static void show(const std::string& body, const std::optional<std::string>& action);
    // The count on the application's launcher icon (0 hides it).
    static void setBadge(long long count);

    static std::string applicationName();  // the bundle identifier's last part
};

}  // namespace platform
