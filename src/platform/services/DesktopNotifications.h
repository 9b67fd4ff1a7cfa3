#pragma once

#include <filesystem>
#include <functional>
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
    static constexpr const char* kDefaultAction = "default";

    // Shows body under the application's name, with the application's icon and
    // desktop entry; action names the default action.
    static void show(const std::string& body, const std::optional<std::string>& action);
    // The count on the application's launcher icon (0 hides it).
    static void setBadge(long long count);

    // The picture the notifications carry as their icon (a PNG file); none
    // until set.
    static void setIcon(std::optional<std::filesystem::path> icon);
    // What the user's choice of a notification's default action does, on the
    // main run loop; as tapping the phone's notification brings the program
    // forward, the window sets it to raise itself. Only the program's own
    // notifications count.
    static void setDefaultActionHandler(std::function<void()> handler);
    // Runs the handler now (the desktop's answer arrives through it).
    static void performDefaultAction();

    static std::string applicationName();  // the bundle identifier's last part
    static std::string desktopEntryName();  // the bundle identifier: "<id>.desktop" is the entry's file
};

}  // namespace platform
