#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Opens addresses with the desktop: web pages in the user's browser through
// xdg-open. Only web addresses (http, https) and the store's (itms-apps, whose
// page is opened on the web, the desktop having no store application) are
// accepted; every accepted address is kept, in order, so the code that opens
// it can be checked. It is handed to the desktop only while the setting
// allows it and there is a desktop (a display and xdg-open); otherwise it is
// only kept.
class SystemUrlOpener {
public:
    static constexpr const char* kEnabledSetting = "desktop.open_addresses";  // default true

    enum class Outcome { Refused, Kept, Launched };

    static SystemUrlOpener& shared();

    // The address the desktop is given for url; nullopt when it is not one
    // this program hands on.
    static std::optional<std::string> desktopAddress(const std::string& url);

    Outcome open(const std::string& url);
    std::vector<std::string> opened() const;  // accepted addresses, oldest first
    void reset();

private:
    SystemUrlOpener() = default;
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
};

}  // namespace platform
