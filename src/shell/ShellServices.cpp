/*
 * Builds the shell's default service hooks from the application's shared managers and player. The
 * single-song presenters, the recorder id and the stream digest are left as hooks that do nothing.
 * The share menu then installs itself into the filled set before it is returned.
 */
#include "kit/ShellServices.h"

#include "discovery/NewsManager.h"
#include "account/NoticeManager.h"
#include "services/UserManager.h"
#include "player/VelmoPlayer.h"
#include "share/VLShareMenu.h"

ShellServices ShellServices::defaults() {
    ShellServices s;
    s.checkNews = [](bool force) { NewsManager::sharedInstance().checkNews(force); };
    s.checkVersion = [] { NewsManager::sharedInstance().checkVersion(); };
    s.hasNewVersion = [] { return NewsManager::sharedInstance().hasNewVersion(); };
    s.hasUnreadNews = [] { return NewsManager::sharedInstance().hasUnreadNews(); };
    s.startNoticePoller = [] {
        // The saved user comes back at launch, so rows written from now on
        // carry the account's id; then the poller's timer starts.
        UserManager::currentUser();
        NoticeManager::sharedInstance()->reqFetchNotice();
    };
    s.setRecorderUuid = [](const std::string&) {};
    s.enableStreamDigest = [] {};
    // With nobody signed in this gives nullopt, which the favourites queue and the unread dot
    // treat as no user.
    s.currentUser = []() -> std::optional<ShellUser> {
        auto user = UserManager::currentUser();
        if (!user) return std::nullopt;
        return ShellUser{user->userID(), user->token(), user->socialDatabase()};
    };
    s.player = [] { return VelmoPlayer::shareInstance(); };
    s.presentSingleWithTrack = [](const auto&, const auto&) {};
    s.presentSingleWithTrackList = [](const auto&, const auto&) {};
    s.presentSingleFromPlayer = [](const auto&) {};
    VLShareMenu::installInto(s);
    return s;
}
