#include "hall/HallServices.h"

#include "hall/HallPendingScreen.h"
#include "player/VelmoPlayer.h"
#include "shell/BaseNavigationViewController.h"
#include "shell/VLController.h"
#include "storage/VelmoDatabase.h"
#include "tasks/DBTaskItem.h"

HallServices HallServices::defaults() {
    HallServices s;
    s.player = [] { return VelmoPlayer::shareInstance(); };
    // The signed-in user is wired once the account area has landed.
    s.currentUser = []() -> std::optional<HallUser> { return std::nullopt; };
    s.goToLogin = [](const std::shared_ptr<platform::ViewController>& from) {
        if (!from) return;
        auto nav = BaseNavigationViewController::create(HallPendingScreen::create("LoginViewController", ""));
        nav->setNavigationBarHidden(true);
        from->presentViewController(nav, true);
    };
    s.openUserZone = [](const std::string& name, const std::string& uid, std::shared_ptr<platform::Image>,
                        std::optional<bool>) {
        VLController::sharedInstance().pushViewController(
            HallPendingScreen::create("VLUserZoneViewController", name + " (" + uid + ")"));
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
    // The letter poller is wired once the account area has landed.
    s.appScreenVisible = [](bool) {};
    return s;
}

HallServices& HallServices::shared() {
    static HallServices services = defaults();
    return services;
}
