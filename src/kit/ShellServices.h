#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/ViewController.h"

class SocialDatabase;
class Track;
class TrackList;
class VelmoPlayer;

// The signed-in user as the shell needs it.
struct ShellUser {
    std::string uid;
    std::string token;
    std::shared_ptr<SocialDatabase> database;  // the user's own database
};

// What the start-up and the tab shell ask of other areas, as named seams.
// The shell's AreaWiring::shellServices() fills them, being the one place
// that knows every area; an area fills only its own entries.
struct ShellServices {
    // The service-message check (forced or not) and the new-version check,
    // with what they found.
    std::function<void(bool force)> checkNews;
    std::function<void()> checkVersion;
    std::function<bool()> hasNewVersion;
    std::function<bool()> hasUnreadNews;
    // The notice poller's start (restores the saved user first).
    std::function<void()> startNoticePoller;
    // At a start while signed in: the user's lists whose first pull never
    // completed (the program ended before the sign-in's pulls were answered)
    // are pulled, and what he owes the service from this device is sent.
    std::function<void()> catchUpWithTheService;
    // Hands the device identifier to the recorder state. main() wires it;
    // the default keeps nothing, so shell tests start no recorder.
    std::function<void(const std::string& uuid)> setRecorderUuid;
    // The streaming player's process-wide option to digest what it plays.
    // The platform player has no such option yet: the default does nothing.
    std::function<void()> enableStreamDigest;
    // The signed-in user; nullopt when nobody is.
    std::function<std::optional<ShellUser>()> currentUser;
    // The one music player.
    std::function<std::shared_ptr<VelmoPlayer>()> player;
    // The song screen, presented over the shell. main() wires it; by
    // default nothing opens, so shell tests need no player screen.
    std::function<void(const std::shared_ptr<platform::ViewController>& presenter, const std::shared_ptr<Track>&)>
        presentSingleWithTrack;
    std::function<void(const std::shared_ptr<platform::ViewController>& presenter,
                       const std::shared_ptr<TrackList>&)>
        presentSingleWithTrackList;
    // The song screen for the player's own list and track (a tap on the disc).
    std::function<void(const std::shared_ptr<platform::ViewController>& presenter)> presentSingleFromPlayer;
    // The shared share menu for one song.
    std::function<void(const std::string& md5sum, const std::string& title, const std::string& artist,
                       std::weak_ptr<platform::Object> delegate)>
        showShareMenu;
};
