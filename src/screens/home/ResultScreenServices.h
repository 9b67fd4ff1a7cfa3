#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewController.h"
#include "shell/ShellServices.h"

class VelmoDownloadManager;
class VelmoPlayer;

// What the result screens ask of the areas around them (the signed-in user
// and the login screen, downloads, the player, statistics, the system's URL
// opener), as named seams wired by defaults(). Tests replace single entries
// and restore them with `shared() = defaults()`.
struct ResultScreenServices {
    std::function<std::shared_ptr<VelmoPlayer>()> player;
    // The signed-in user; nullopt when nobody is.
    std::function<std::optional<ShellUser>()> currentUser;
    // Presents the login screen modally from the given screen.
    std::function<void(const std::shared_ptr<platform::ViewController>& from)> goToLogin;
    // 0 none, 1-3 cellular, 4 Wi-Fi.
    std::function<int()> networkType;
    // A usage event with its numeric code and the song id.
    std::function<void(const std::string& code, const std::string& md5sum)> addUserStatistic;
    // The device identifier sent with problem reports.
    std::function<std::string()> deviceIdentifier;
    // Hands an address to the system (the store's page).
    std::function<void(const std::string& url)> openURL;
    // Whether downloads are switched on by the remote configuration.
    std::function<bool()> enableDownload;
    // The process's download manager.
    std::function<std::shared_ptr<VelmoDownloadManager>()> downloads;

    static ResultScreenServices defaults();
    // The process's seams; the one place the screens read them from.
    static ResultScreenServices& shared();
};
