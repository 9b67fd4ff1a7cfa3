/*
 * Moves only the panel's vertical position, by animating its frame, and shows or hides the cover
 * around the slide. Nothing is kept between calls, so each slide reads the cover's current height.
 */
#include "common/SlidingPanel.h"

namespace slidingpanel {

namespace {

void movePanelTo(platform::View& panel, double y) {
    platform::Rect r = panel.frame();
    // Keeps x, width and height; only y changes.
    panel.setFrame(platform::Rect(r.minX(), y, r.width(), r.height()));
}

}  // namespace

void slideUp(platform::View& cover, platform::View& panel, double panelHeight, double seconds) {
    // Raised among its siblings so no other subview covers the pop-up.
    if (auto parent = cover.superview()) parent->bringSubviewToFront(cover.shared_from_this());
    cover.setHidden(false);
    // Example: a cover 800 high and a panel height of 300 put the panel's top at y = 500.
    double y = cover.frame().height() - panelHeight;
    platform::View::animate(seconds, [&] { movePanelTo(panel, y); });
}

void slideDown(platform::View& cover, platform::View& panel, double seconds) {
    std::weak_ptr<platform::View> weak = cover.shared_from_this();
    // The cover's height puts the panel's top exactly at the bottom edge.
    double y = cover.frame().height();
    // A slide up during the slide down cuts it short: the cover then stays.
    platform::View::animate(
        seconds, [&] { movePanelTo(panel, y); },
        [weak](bool finished) {
            // Hides only a cover still alive whose slide ran to its end.
            if (auto self = weak.lock(); self && finished) self->setHidden(true);
        });
}

}  // namespace slidingpanel
