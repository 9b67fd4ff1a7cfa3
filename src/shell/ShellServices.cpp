#include "shell/ShellServices.h"

#include "player/VelmoPlayer.h"

ShellServices ShellServices::defaults() {
    ShellServices s;
    s.checkNews = [](bool) {};
    s.checkVersion = [] {};
    s.hasNewVersion = [] { return false; };
    s.hasUnreadNews = [] { return false; };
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
