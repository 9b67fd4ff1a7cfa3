#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"
#include "share/VLShareMenuDelegate.h"

class Track;
class TrackList;
struct VLBanner;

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
    // One page of a banner band (the settings area's page view), its cover
    // loading from the banner's picture address over the placeholder.
    std::function<std::shared_ptr<platform::View>(platform::Rect frame, const VLBanner& banner,
                                                  const std::string& placeholder)>
        makeBannerPage;
    // A screen that counts as one of the application's visible screens
    // comes into view (true) or leaves it (false).
    std::function<void(bool visible)> appScreenVisible;

    static DiscoveryServices& shared();
};
