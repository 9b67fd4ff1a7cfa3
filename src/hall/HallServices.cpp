#include "hall/HallServices.h"

#include "account/LoginViewController.h"
#include "account/MsgManager.h"
#include "account/UserManager.h"
#include "account/VLUserZoneViewController.h"
#include "player/VelmoPlayer.h"
#include "records/DBTaskItem.h"
#include "share/VLShareMenu.h"
#include "shell/VLController.h"
#include "storage/VelmoDatabase.h"
#include "tasks/VLTaskDetailViewController.h"
#include "tasks/VLTaskEditTextViewController.h"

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
        auto detail = std::make_shared<VLTaskDetailViewController>();
        detail->setTask(task);
        VLController::sharedInstance().pushViewController(detail);
    };
    s.openTextTaskComposer = [] {
        VLController::sharedInstance().pushViewController(VLTaskEditTextViewController::initWithTaskItem(nullptr));
    };
    s.showShareMenu = [](const std::shared_ptr<platform::ViewController>& screen, const std::string& md5sum,
                         const std::string& title, const std::string& artist,
                         std::weak_ptr<VLShareMenuDelegate> delegate) {
        if (screen) VLShareMenu::showOver(*screen, md5sum, title, artist, std::move(delegate));
    };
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
