#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"
#include "share/VLShareMenuDelegate.h"

class Track;
class TrackList;

// What a screen hears back from the share pop-up it opened.
using DiscoveryShareListener = VLShareMenuDelegate;

// The screens of other areas that only the discovery screens make (music
// videos, feedback reply, the song screen), beside the areas' shared seams
// (services/AppServices.h). The shell wires them at start; tests replace
// single entries.
struct DiscoveryServices {
    using Screen = std::shared_ptr<platform::ViewController>;

    std::function<Screen(const std::string& name, const std::string& artist)> makeMVList;
    std::function<Screen(const std::string& ask, const std::string& askTime, const std::string& reply,
                         const std::string& replyTime)>
        makeFeedbackReply;
    // The song screen on a list, for the caller to push.
    std::function<Screen(const std::shared_ptr<TrackList>& list, const std::shared_ptr<Track>& track)> makeSongScreen;

    static DiscoveryServices& shared();
};
