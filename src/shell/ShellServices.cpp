#include "shell/ShellServices.h"

#include "discovery/NewsManager.h"
#include "player/VelmoPlayer.h"

ShellServices ShellServices::defaults() {
    ShellServices s;
    s.checkNews = [](bool force) { NewsManager::sharedInstance().checkNews(force); };
    s.checkVersion = [] { NewsManager::sharedInstance().checkVersion(); };
    s.hasNewVersion = [] { return NewsManager::sharedInstance().hasNewVersion(); };
    s.hasUnreadNews = [] { return NewsManager::sharedInstance().hasUnreadNews(); };
    s.startNoticePoller = [] {};
    s.setRecorderUuid = [](const std::string&) {};
    s.enableStreamDigest = [] {};
    s.currentUser = []() -> std::optional<ShellUser> { return std::nullopt; };
    s.player = [] { return VelmoPlayer::shareInstance(); };
    s.presentSingleWithTrack = [](const auto&, const auto&) {};
    s.presentSingleWithTrackList = [](const auto&, const auto&) {};
    s.presentSingleFromPlayer = [](const auto&) {};
    s.showShareMenu = [](const std::string&, const std::string&, const std::string&, std::weak_ptr<platform::Object>) {};
    return s;
}
