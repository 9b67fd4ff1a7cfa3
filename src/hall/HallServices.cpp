#include "hall/HallServices.h"

#include "account/LoginViewController.h"
#include "account/MsgManager.h"
#include "account/UserManager.h"
#include "account/VLUserZoneViewController.h"
#include "hall/HallPendingScreen.h"
#include "player/VelmoPlayer.h"
#include "shell/VLController.h"
#include "storage/VelmoDatabase.h"
#include "tasks/DBTaskItem.h"

HallServices HallServices::defaults() {
    HallServices s;
    s.player = [] { return VelmoPlayer::shareInstance(); };
    s.currentUser = []() -> std::optional<HallUser> {
        auto user = UserManager::currentUser();
        if (!user) return std::nullopt;
        return HallUser{user->userID(), user->token(), user->userName(), user->iconUrl(), user->socialDatabaseQueue()};
    };
    s.goToLogin = [](const std::shared_ptr<platform::ViewController>& from) {
        if (from) LoginViewController::goToLogin(from);
    };
    s.openUserZone = [](const std::string& name, const std::string& uid, std::shared_ptr<platform::Image> photo,
                        std::optional<bool> followed) {
        if (followed)
            VLUserZoneViewController::goToVLUserZoneWithNamePhotoIsFollowed(name, uid, std::move(photo), *followed);
        else
            VLUserZoneViewController::goToVLUserZoneWithName(name, uid, std::move(photo));
    };
    s.addUserStatistic = [](const std::string& code, const std::string& param) {
        VelmoDatabase::addUserStatistic(code, param);
    };
    s.openTaskDetail = [](const std::shared_ptr<DBTaskItem>& task) {
        std::string subject = task && task->taskID ? *task->taskID : std::string();
        VLController::sharedInstance().pushViewController(
            HallPendingScreen::create("VLTaskDetailViewController", subject));
    };
    s.openTextTaskComposer = [] {
        VLController::sharedInstance().pushViewController(
            HallPendingScreen::create("VLTaskEditTextViewController", ""));
    };
    // The share pop-up is wired once the sharing area has landed.
    s.showShareMenu = [](const std::shared_ptr<platform::ViewController>&, const std::string&, const std::string&,
                         const std::string&, std::weak_ptr<VLShareMenuDelegate>) {};
    s.appScreenVisible = [](bool visible) {
        if (visible)
            MsgManager::sharedInstance()->APPCountIncrement();
        else
            MsgManager::sharedInstance()->APPCountDecrement();
    };
    return s;
}

HallServices& HallServices::shared() {
    static HallServices services = defaults();
    return services;
}
