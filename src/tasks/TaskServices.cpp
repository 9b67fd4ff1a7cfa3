#include "tasks/TaskServices.h"

#include "account/LoginViewController.h"
#include "account/UserManager.h"
#include "account/VLUserZoneViewController.h"
#include "player/VelmoPlayer.h"
#include "recognition/AQPlayerManager.h"
#include "screens/home/ResultScreenServices.h"

TaskServices TaskServices::defaults() {
    TaskServices s;
    s.currentUser = []() -> std::optional<TaskUser> {
        auto user = UserManager::currentUser();
        if (!user) return std::nullopt;
        return TaskUser{user->userID(), user->token(), user->userName(), user->iconUrl(), user->socialDatabase()};
    };
    s.goToLogin = [](const std::shared_ptr<platform::ViewController>& from) {
        if (from) LoginViewController::goToLogin(from);
    };
    s.openUserZone = [](const std::string& name, const std::string& uid, std::shared_ptr<platform::Image> photo) {
        VLUserZoneViewController::goToVLUserZoneWithName(name, uid, std::move(photo));
    };
    s.clipPlayer = [] { return AQPlayerManager::sharedInstance(); };
    s.pauseMusic = [] {
        if (auto player = VelmoPlayer::shareInstance()) player->pause();
    };
    // The application's one way out to a web address, shared with the result screens.
    s.openURL = [](const std::string& url) { ResultScreenServices::shared().openURL(url); };
    return s;
}

TaskServices& TaskServices::shared() {
    static TaskServices services = defaults();
    return services;
}
