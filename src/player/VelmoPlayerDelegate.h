#pragma once

#include <memory>

#include "platform/foundation/Error.h"

class Track;

// The music player's one listener; every call is optional. Calls arrive on
// the main thread.
class VelmoPlayerDelegate {
public:
    virtual ~VelmoPlayerDelegate() = default;
    virtual void onVelmoPlayerPlaying() {}
    virtual void onVelmoPlayerPause() {}
    virtual void onVelmoPlayerLoading() {}
    virtual void onVelmoPlayerError(const platform::Error& /*error*/) {}
    // Fraction played, position and duration in seconds.
    virtual void onVelmoPlayerPercent(float /*percent*/, float /*position*/, float /*duration*/) {}
    virtual void onVelmoPlayerTrackChanged(const std::shared_ptr<Track>& /*track*/) {}
    virtual void onVelmoPlayerBuffering(float /*ratio*/) {}
    virtual void onVelmoPlayerFinish() {}
};
