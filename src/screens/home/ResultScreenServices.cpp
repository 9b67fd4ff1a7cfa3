#include "screens/home/ResultScreenServices.h"

#include "account/LoginViewController.h"
#include "account/UserManager.h"
#include "common/HttpUtils.h"
#include "config/VLConfig.h"
#include "library/VelmoDownloadManager.h"
#include "platform/services/SystemUrlOpener.h"
#include "player/VelmoPlayer.h"
#include "recognition/RecordSingleton.h"
#include "shell/BaseNavigationViewController.h"
#include "storage/VelmoDatabase.h"

ResultScreenServices ResultScreenServices::defaults() {
    ResultScreenServices s;
    s.player = [] { return VelmoPlayer::shareInstance(); };
    s.currentUser = []() -> std::optional<ShellUser> {
        auto user = UserManager::currentUser();
        if (!user) return std::nullopt;
        return ShellUser{user->userID(), user->token(), user->socialDatabase()};
    };
    s.goToLogin = [](const std::shared_ptr<platform::ViewController>& from) {
        if (from) LoginViewController::goToLogin(from);
    };
    s.networkType = [] { return HttpUtils::getNetworkType(); };
    s.addUserStatistic = [](const std::string& code, const std::string& md5sum) {
        VelmoDatabase::addUserStatistic(code, md5sum);
    };
    s.deviceIdentifier = [] { return RecordSingleton::getInstance()->uuid(); };
    // The desktop opens web and store addresses in the browser.
    s.openURL = [](const std::string& url) { platform::SystemUrlOpener::shared().open(url); };
    s.enableDownload = [] {
        // Before the configuration is loaded, downloads are on, its default.
        auto config = VLConfig::currentConfig();
        return config ? config->enableDownload() : true;
    };
    s.downloads = [] { return VelmoDownloadManager::sharedInstance(); };
    return s;
}

ResultScreenServices& ResultScreenServices::shared() {
    static ResultScreenServices services = defaults();
    return services;
}
