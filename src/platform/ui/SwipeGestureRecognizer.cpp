/*
 * Decides a swipe from the distance and elapsed time between a touch's start and its current
 * sample. A recognizer still in Possible is recognized as soon as a move matches within
 * kMaximumDuration, and fails once that time passes. A lift gets one last check.
 */
#include "platform/ui/SwipeGestureRecognizer.h"

#include <cmath>

namespace platform {

bool SwipeGestureRecognizer::matches(const Touch& touch) const {
    double dx = touch.windowLocation.x - touch.startWindowLocation.x;
    double dy = touch.windowLocation.y - touch.startWindowLocation.y;
    auto allowed = [&](Direction d) { return (directions_ & static_cast<unsigned>(d)) != 0; };
    // The move must reach the minimum distance along an axis, with the other axis under half of
    // it. dx 60 with dy 20 is horizontal; with dy 35 it is neither.
    bool horizontal = std::fabs(dx) >= kMinimumDistance && std::fabs(dy) < std::fabs(dx) / 2;
    bool vertical = std::fabs(dy) >= kMinimumDistance && std::fabs(dx) < std::fabs(dy) / 2;
    return (horizontal && allowed(dx > 0 ? Direction::Right : Direction::Left)) ||
           (vertical && allowed(dy > 0 ? Direction::Down : Direction::Up));
}

void SwipeGestureRecognizer::touchMoved(const Touch& touch) {
    GestureRecognizer::touchMoved(touch);
    // Only a still-undecided recognizer reacts, so later samples cannot change the outcome.
    if (state() != State::Possible) return;
    if (touch.timestamp - touch.startTimestamp > kMaximumDuration) setState(State::Failed);
    else if (matches(touch)) setState(State::Ended);
}

void SwipeGestureRecognizer::touchEnded(const Touch& touch) {
    GestureRecognizer::touchEnded(touch);
    if (state() != State::Possible) return;
    bool quick = touch.timestamp - touch.startTimestamp <= kMaximumDuration;
    setState(quick && matches(touch) ? State::Ended : State::Failed);
}

}  // namespace platform
