#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

class AQPlayerManager;
class SocialDatabase;

// The signed-in user as the task screens need him.
struct TaskUser {
    std::string userID;
    std::string token;
    std::string userName;
    std::string iconUrl;
    std::shared_ptr<SocialDatabase> socialDatabase;  // may be null when his database did not open
};

// What the task screens ask of the accounts area and of the two players, as
// named seams: the screens never reach those areas' classes directly, so
// tests steer them and the areas can be wired as they arrive. Tests replace
// single entries and restore them with `shared() = defaults()`.
struct TaskServices {
    // nullopt when nobody is signed in.
    std::function<std::optional<TaskUser>()> currentUser;
    // Presents the login screen modally from the given screen.
    std::function<void(const std::shared_ptr<platform::ViewController>& from)> goToLogin;
    // Pushes one user's page (nickname, user id, the photo shown, or null).
    std::function<void(const std::string& name, const std::string& uid, std::shared_ptr<platform::Image> photo)>
        openUserZone;
    // The one player of voice clips.
    std::function<std::shared_ptr<AQPlayerManager>()> clipPlayer;
    // Pauses the music player before a clip starts.
    std::function<void()> pauseMusic;
    // Opens a web address (a link tapped in a task or an answer).
    std::function<void(const std::string& url)> openURL;

    static TaskServices defaults();
    static TaskServices& shared();
};
