#pragma once

#include <functional>
#include <memory>

#include "recognition/AQPlayerManager.h"

// The one clip player as every task screen drives it: a shown screen follows
// it, a leaving screen lets go and stops it, and a play tap stops a playing
// clip or starts one with the music paused first.
class TaskClipPlayback {
public:
    static void follow(std::weak_ptr<AQPlayerDelegate> screen);
    static void leave();
    // start runs only when nothing was playing.
    static void toggle(AQPlayerManager& player, const std::function<void(AQPlayerManager&)>& start);
};
