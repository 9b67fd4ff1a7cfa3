#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewController.h"

class VelmoPlayer;

// The signed-in user as these screens need it.
struct SettingsUser {
    std::string userID;
    std::string userName;
};

// What the settings screens ask of other areas, as named seams. defaults()
// wires what exists; tests replace single entries and restore them with
// `shared() = defaults()`.
struct SettingsServices {
    // The signed-in user; nullopt when nobody is.
    std::function<std::optional<SettingsUser>()> currentUser;
    // Signs the current user out (the service is not told).
    std::function<void()> logOut;
    // A newer application version is recorded.
    std::function<bool()> hasNewVersion;
    // The version rule: <0, 0 or >0 as the first text is older, equal or newer.
    std::function<int(const std::string& a, const std::string& b)> compareVersion;
    std::function<std::shared_ptr<VelmoPlayer>()> player;
    // The system's URL opener: whether an address can be opened, and opening it
    // outside the application.
    std::function<bool(const std::string& url)> canOpenURL;
    std::function<void(const std::string& url)> openURL;
    // Clears the image cache, memory and disk (main thread: the loader is main-thread only).
    std::function<void()> clearImageCache;
    // The device identifier, the device model name and the short version text.
    std::function<std::string()> deviceIdentifier;
    std::function<std::string()> phoneType;
    std::function<std::string()> appVersion;

    static SettingsServices defaults();
    static SettingsServices& shared();
};
