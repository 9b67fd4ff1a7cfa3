#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

class DatabaseQueue;
class VLShareMenuDelegate;
class DBTaskItem;
class VelmoPlayer;

// The signed-in user as the hall's screens need it.
struct HallUser {
    std::string userID;
    std::string token;
    std::string userName;
    std::string iconUrl;
    std::shared_ptr<DatabaseQueue> socialQueue;  // the user's own database
};

// What the hall and feed screens ask of the areas around them (accounts, the
// user page, the task screens, the players, usage statistics), as named
// seams wired by defaults(). Tests replace single entries and restore them
// with `shared() = defaults()`.
struct HallServices {
    std::function<std::shared_ptr<VelmoPlayer>()> player;
    std::function<std::optional<HallUser>()> currentUser;
    // Presents the login screen modally from the given screen.
    std::function<void(const std::shared_ptr<platform::ViewController>& from)> goToLogin;
    // Pushes a user's page; `followed` is given only by the callers that know it.
    std::function<void(const std::string& name, const std::string& uid, std::shared_ptr<platform::Image> photo,
                       std::optional<bool> followed)>
        openUserZone;
    // A usage event with its numeric code and its parameter (the song id).
    std::function<void(const std::string& code, const std::string& param)> addUserStatistic;
    // The task screens: one task's detail, and the text task composer.
    std::function<void(const std::shared_ptr<DBTaskItem>& task)> openTaskDetail;
    std::function<void()> openTextTaskComposer;
    // Shows a share pop-up for one song over the screen, answering the delegate.
    std::function<void(const std::shared_ptr<platform::ViewController>& screen, const std::string& md5sum,
                       const std::string& title, const std::string& artist, std::weak_ptr<VLShareMenuDelegate> delegate)>
        showShareMenu;
    // A screen that wants fresh letters appeared (true) or went (false).
    std::function<void(bool visible)> appScreenVisible;

    static HallServices defaults();
    static HallServices& shared();
};
