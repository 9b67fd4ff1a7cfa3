/*
 * Forces the fixed size, flips on a tap that lifts inside, and draws a pill-shaped track with a
 * round thumb.
 */
#include "platform/ui/Switch.h"

#include "platform/ui/Painter.h"

namespace platform {

// Keeps the origin of frame and replaces its size with kSize.
Switch::Switch(Rect frame) : Control(Rect(frame.minX(), frame.minY(), kSize.width, kSize.height)) {}

// The animated flag is ignored, and no action is sent.
void Switch::setOn(bool on, bool) { on_ = on; }

void Switch::endTracking(Point local) {
    bool inside = isTracking() && isTouchInside(local);
    Control::endTracking(local);
    if (!inside) return;
    on_ = !on_;
    sendActions(ControlEvent::ValueChanged);
}

void Switch::draw(Painter& painter) const {
    View::draw(painter);
    Rect b = bounds();
    double r = b.height() / 2;
    Color track = on_ ? onTint_ : Color::gray(0.9);
    if (!isEnabled()) track.alpha *= 0.5;
    painter.fillRect(b, track, r);
    if (!on_) painter.strokeRect(b, Color::gray(0.8), 1, r);
    // The thumb is 4 points smaller than the height, inset 2 points: at 31 points tall it is 27
    // across, on the right when on.
    double d = b.height() - 4;
    double x = on_ ? b.maxX() - d - 2 : b.minX() + 2;
    painter.fillEllipse(Rect(x, b.minY() + 2, d, d), thumbTint_);
    painter.strokeEllipse(Rect(x, b.minY() + 2, d, d), Color::gray(0.75, 0.6), 0.5);
}

}  // namespace platform
