#pragma once

#include "platform/ui/View.h"

// The motion of the bottom pop-ups (the more menu, the share menu): a cover
// over the whole screen whose panel slides up from the cover's bottom edge.
namespace slidingpanel {

// Brings the cover in front of its siblings, shows it and slides the panel
// up until panelHeight of it shows.
void slideUp(platform::View& cover, platform::View& panel, double panelHeight, double seconds);
// Slides the panel below the bottom edge; the cover hides when the slide ends.
void slideDown(platform::View& cover, platform::View& panel, double seconds);

}  // namespace slidingpanel
