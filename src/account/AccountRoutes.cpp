#include "account/AccountRoutes.h"

#include "account/AccountPendingScreen.h"
#include "hall/DBFeedItem.h"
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
        pending("VLMyShareViewController", who(uid, nickname));
    };
    r.openTaskDetail = [](const std::shared_ptr<DBTaskItem>& task) {
        pending("VLTaskDetailViewController", task ? task->taskID.value_or("") : "");
    };
    r.openFeed = [](const std::shared_ptr<DBFeedItem>& feed) {
        pending("FeedCommentViewController", feed ? feed->feedID.value_or("") : "");
    };
    r.openFavorites = [] { pending("FavoriteViewController", ""); };
    r.openLocalMusic = [] { pending("LocalListViewController", ""); };
    r.openDownloads = [] { pending("DownloadViewController", ""); };
    r.openSettings = [] { pending("MoreSectionViewController", ""); };
    r.hasNews = [] { return false; };
    return r;
}

AccountRoutes& AccountRoutes::shared() {
    static AccountRoutes routes = defaults();
    return routes;
}
