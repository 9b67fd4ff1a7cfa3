#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewController.h"
#include "share/VLShareMenuDelegate.h"
#include "shell/ShellServices.h"

class VelmoDownloadManager;
class Track;
class TrackList;
class VelmoPlayer;

// What a screen hears back from the share pop-up it opened.
using DiscoveryShareListener = VLShareMenuDelegate;

// What the discovery screens ask of other areas, as named seams. The user,
// login gate, downloads, statistics and URL opener follow the result
// screens' seams (one place to wire them); the screens of other areas (web
// page, music videos, share pop-up and composer, feedback reply) are made
// here. Tests replace entries and restore them with `shared() = defaults()`.
struct DiscoveryServices {
    std::function<std::optional<ShellUser>()> currentUser;
    std::function<void(const std::shared_ptr<platform::ViewController>& from)> goToLogin;
    std::function<std::shared_ptr<VelmoDownloadManager>()> downloads;
    std::function<void(const std::string& code, const std::string& md5sum)> addUserStatistic;
    std::function<void(const std::string& url)> openURL;
    std::function<bool()> enableDownload;
    std::function<std::shared_ptr<VelmoPlayer>()> player;

    // Screens of other areas, made for the caller to push.
    std::function<std::shared_ptr<platform::ViewController>(const std::string& url, const std::string& title)>
        makeWebPage;
    std::function<std::shared_ptr<platform::ViewController>(const std::string& name, const std::string& artist)>
        makeMVList;
    std::function<std::shared_ptr<platform::ViewController>(const std::string& md5sum, const std::string& title,
                                                            const std::string& artist)>
        makeShareComposer;
    std::function<std::shared_ptr<platform::ViewController>(const std::string& ask, const std::string& askTime,
                                                            const std::string& reply, const std::string& replyTime)>
        makeFeedbackReply;
    // The song screen on a list, for the caller to push.
    std::function<std::shared_ptr<platform::ViewController>(const std::shared_ptr<TrackList>& list,
                                                            const std::shared_ptr<Track>& track)>
        makeSongScreen;
    // Shows the share pop-up for a song over the screen; answers go to the listener.
    std::function<void(const std::shared_ptr<platform::ViewController>& screen, const std::string& md5sum,
                       const std::string& title, const std::string& artist,
                       std::weak_ptr<DiscoveryShareListener> listener)>
        showShareMenu;

    static DiscoveryServices defaults();
    static DiscoveryServices& shared();
};
