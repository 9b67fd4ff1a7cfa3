#include "account/AccountRoutes.h"

#include "discovery/NewsManager.h"
#include "hall/FeedCommentViewController.h"
#include "hall/VLMyShareViewController.h"
#include "library/DownloadViewController.h"
#include "library/FavoriteViewController.h"
#include "library/LocalListViewController.h"
#include "records/DBFeedItem.h"
#include "records/DBTaskItem.h"
#include "settings/MoreSectionViewController.h"
#include "shell/VLController.h"
#include "tasks/VLMyTaskViewController.h"
#include "tasks/VLTaskDetailViewController.h"

AccountRoutes AccountRoutes::defaults() {
    AccountRoutes r;
    r.openTasks = [](bool isMine, const std::string& uid, const std::string& nickname) {
        auto list = std::make_shared<VLMyTaskViewController>();
        list->setIsMyTask(isMine);
        list->setObjUserID(uid);
        list->setObjUserName(nickname);
        VLController::sharedInstance().pushViewController(list);
    };
    r.openShares = [](const std::string& uid, const std::string& nickname) {
        VLController::sharedInstance().pushViewController(VLMyShareViewController::initWithUserID(uid, nickname));
    };
    r.openTaskDetail = [](const std::shared_ptr<DBTaskItem>& task) {
        auto detail = std::make_shared<VLTaskDetailViewController>();
        detail->setTask(task);
        VLController::sharedInstance().pushViewController(detail);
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
