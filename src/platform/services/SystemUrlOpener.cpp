/*
 * Turns a URL into the address handed to the desktop, records every accepted URL and launches
 * xdg-open detached when allowed. Refused URLs are not recorded; accepted ones are recorded even
 * when nothing is launched.
 */
#include "platform/services/SystemUrlOpener.h"

#include <cstdlib>

#include "platform/foundation/Settings.h"
#include "platform/services/ProcessLauncher.h"
#include "platform/ui/WebAddress.h"

namespace platform {

namespace {

constexpr const char* kStoreScheme = "itms-apps://";
constexpr const char* kOpener = "xdg-open";

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Either an X11 or a Wayland display variable, non-empty, counts as a desktop.
bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

}  // namespace

SystemUrlOpener& SystemUrlOpener::shared() {
    static SystemUrlOpener opener;
    return opener;
}

std::optional<std::string> SystemUrlOpener::desktopAddress(const std::string& url) {
    // The browser gets only what the program itself would fetch: no user part
    // hiding the host, no spaces or control characters, a host at all.
    if (webaddress::isWeb(url)) return url;
    if (startsWith(url, kStoreScheme)) {
        std::string address = "https://" + url.substr(std::string(kStoreScheme).size());
        if (webaddress::isWeb(address)) return address;
    }
    return std::nullopt;
}

SystemUrlOpener::Outcome SystemUrlOpener::open(const std::string& url) {
    auto address = desktopAddress(url);
    if (!address) return Outcome::Refused;
    {
        std::lock_guard guard(mutex_);
        // The caller's original URL is recorded, not the rewritten address.
        opened_.push_back(url);
    }
    // Disabled setting or no display: kept without launching.
    if (!Settings::shared().flag(kEnabledSetting, true) || !hasDisplay()) return Outcome::Kept;
    auto program = ProcessLauncher::findInPath(kOpener);
    if (!program) return Outcome::Kept;
    // A failed launch still counts as kept; the URL is already recorded.
    return ProcessLauncher::spawnDetached(*program, {*address}) ? Outcome::Launched : Outcome::Kept;
}

std::vector<std::string> SystemUrlOpener::opened() const {
    std::lock_guard guard(mutex_);
    return opened_;
}

void SystemUrlOpener::reset() {
    std::lock_guard guard(mutex_);
    opened_.clear();
}

}  // namespace platform
