#include "account/AccountRoutes.h"

#include "account/AccountPendingScreen.h"
#include "discovery/NewsManager.h"
#include "hall/DBFeedItem.h"
#include "hall/FeedCommentViewController.h"
#include "hall/VLMyShareViewController.h"
#include "library/DownloadViewController.h"
#include "library/FavoriteViewController.h"
#include "library/LocalListViewController.h"
#include "settings/MoreSectionViewController.h"
#include "shell/VLController.h"
#include "tasks/DBTaskItem.h"

namespace {

void pending(const std::string& screen, const std::string& subject) {
    VLController::sharedInstance().pushViewController(AccountPendingScreen::create(screen, subject));
}

std::string who(const std::string& uid, const std::string& nickname) { return nickname + " (" + uid + ")"; }

}  // namespace

AccountRoutes AccountRoutes::defaults() {
    AccountRoutes r;
    r.openTasks = [](bool isMine, const std::string& uid, const std::string& nickname) {
        pending("VLMyTaskViewController", (isMine ? "mine: " : "") + who(uid, nickname));
    };
    r.openShares = [](const std::string& uid, const std::string& nickname) {
        VLController::sharedInstance().pushViewController(VLMyShareViewController::initWithUserID(uid, nickname));
    };
    r.openTaskDetail = [](const std::shared_ptr<DBTaskItem>& task) {
        pending("VLTaskDetailViewController", task ? task->taskID.value_or("") : "");
    };
    r.openFeed = [](const std::shared_ptr<DBFeedItem>& feed) {
        auto page = std::make_shared<FeedCommentViewController>();
        page->setFeed(feed);
        VLController::sharedInstance().pushViewController(page);
    };
    r.openFavorites = [] { FavoriteViewController::goToFavorites(); };
    r.openLocalMusic = [] { LocalListViewController::goToLocalMusic(); };
    r.openDownloads = [] { DownloadViewController::goToDownloads(); };
    r.openSettings = [] { MoreSectionViewController::goToSettings(); };
    r.hasNews = [] { return NewsManager::sharedInstance().hasNewVersion() || NewsManager::sharedInstance().hasUnreadNews(); };
    return r;
}

AccountRoutes& AccountRoutes::shared() {
    static AccountRoutes routes = defaults();
    return routes;
}
