/*
 * Connects each settings seam to the application's own managers. shared() builds this wiring once,
 * on first use, into a static that callers and tests can reassign.
 */
#include "settings/SettingsServices.h"

#include "services/UserManager.h"
#include "common/PixwellWebImageManager.h"
#include "discovery/NewsManager.h"
#include "platform/services/SystemUrlOpener.h"
#include "player/VelmoPlayer.h"
#include "recognition/RecordSingleton.h"
#include "recognition/ZorvekRecorderUtils.h"
#include "services/AppServices.h"

SettingsServices SettingsServices::defaults() {
    SettingsServices s;
    // Returns nullopt when no user is signed in; otherwise it copies the user's id and name.
    s.currentUser = []() -> std::optional<SettingsUser> {
        auto user = UserManager::currentUser();
        if (!user) return std::nullopt;
        return SettingsUser{user->userID(), user->userName()};
    };
    // Does nothing when nobody is signed in.
    s.logOut = [] {
        if (auto user = UserManager::currentUser()) user->logOut();
    };
    s.hasNewVersion = [] { return NewsManager::sharedInstance().hasNewVersion(); };
    s.compareVersion = [](const std::string& a, const std::string& b) { return NewsManager::compareVersion(a, b); };
    s.player = [] { return AppServices::shared().player(); };
    // What the desktop's opener would hand on: web pages and the store application.
    s.canOpenURL = [](const std::string& url) { return platform::SystemUrlOpener::desktopAddress(url).has_value(); };
    s.openURL = [](const std::string& url) { AppServices::shared().openURL(url); };
    s.clearImageCache = [] {
        // Memory, disk, remembered failures and resolved album addresses.
        PixwellWebImageManager::sharedManager().clearAll();
    };
    s.deviceIdentifier = [] { return RecordSingleton::getInstance()->uuid(); };
    s.phoneType = [] { return ZorvekRecorderUtils::GetPhoneType(); };
    s.appVersion = [] { return ZorvekRecorderUtils::GetAppVersion(); };
    return s;
}

SettingsServices& SettingsServices::shared() {
    // The local static is initialized once, on the first call; C++ makes that initialization
    // thread-safe.
    static SettingsServices services = defaults();
    return services;
}
