#include "platform/ui/TapGestureRecognizer.h"

#include <cmath>

namespace platform {

namespace {
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

void TapGestureRecognizer::touchBegan(const Touch& touch) { GestureRecognizer::touchBegan(touch); }

void TapGestureRecognizer::touchMoved(const Touch& touch) {
    GestureRecognizer::touchMoved(touch);
    if (state() == State::Possible && distance(touch.windowLocation, touch.startWindowLocation) > kAllowableMovement)
        setState(State::Failed);
}

void TapGestureRecognizer::touchEnded(const Touch& touch) {
    GestureRecognizer::touchEnded(touch);
    if (state() != State::Possible) return;
    if (distance(touch.windowLocation, touch.startWindowLocation) > kAllowableMovement) {
        setState(State::Failed);
        return;
    }
    // The window counts quick taps at one place: a single-tap recogniser
    // takes every tap, a double-tap one the second, fourth, ...
    if (touch.tapCount % tapsRequired_ == 0) setState(State::Ended);
}

}  // namespace platform
