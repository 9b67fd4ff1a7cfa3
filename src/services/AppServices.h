#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

class DBTaskItem;
class DatabaseQueue;
class SocialDatabase;
class VLShareMenuDelegate;
class VelmoDownloadManager;
class VelmoPlayer;

// The signed-in user as the areas' screens need him.
struct SignedInUser {
    std::string userID;
    std::string token;
    std::string userName;
    std::string iconUrl;
    std::shared_ptr<SocialDatabase> socialDatabase;  // his own database; null when it did not open
    std::shared_ptr<DatabaseQueue> socialQueue;      // the queue that database works on
};

// What the areas ask of each other, as one set of named seams. No area
// reaches another's classes for these: the shell, the one place that knows
// every area, wires them once at start, and tests replace single entries.
// What only one area asks for stays in that area's own small struct.
struct AppServices {
    using Screen = std::shared_ptr<platform::ViewController>;

    // nullopt when nobody is signed in.
    std::function<std::optional<SignedInUser>()> currentUser;
    // The login gate: presents the login screen modally from the given screen.
    std::function<void(const Screen& from)> goToLogin;
    // The one music player.
    std::function<std::shared_ptr<VelmoPlayer>()> player;
    // The process's download manager, and whether the remote configuration
    // switches downloads on.
    std::function<std::shared_ptr<VelmoDownloadManager>()> downloads;
    std::function<bool()> enableDownload;
    // A usage event with its numeric code and its parameter (the song id).
    std::function<void(const std::string& code, const std::string& param)> addUserStatistic;
    // Hands an address to the system (a web page, the store).
    std::function<void(const std::string& url)> openURL;

    // Pushes a user's page; `followed` is given only by the callers that know it.
    std::function<void(const std::string& name, const std::string& uid, std::shared_ptr<platform::Image> photo,
                       std::optional<bool> followed)>
        openUserZone;
    // Pushes one task's detail.
    std::function<void(const std::shared_ptr<DBTaskItem>& task)> openTaskDetail;
    // Shows the share pop-up for one song over the screen, answering the delegate.
    std::function<void(const Screen& screen, const std::string& md5sum, const std::string& title,
                       const std::string& artist, std::weak_ptr<VLShareMenuDelegate> delegate)>
        showShareMenu;
    // Screens of other areas, made and configured for the caller to push:
    // a web page with its title, and the share composer for one song.
    std::function<Screen(const std::string& url, const std::string& title)> webPage;
    std::function<Screen(const std::string& md5sum, const std::string& title, const std::string& artist)>
        shareComposer;

    // The process's seams; empty until the shell wires them.
    static AppServices& shared();
};
