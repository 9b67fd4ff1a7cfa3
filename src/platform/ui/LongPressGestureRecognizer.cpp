/*
 * Runs the long-press state machine on a one-shot run loop timer. touchBegan starts the timer, and
 * if it fires while the state is still Possible the gesture Begins. Moving beyond
 * allowableMovement before that fails it; moving after makes it Changed. Lifting ends or fails it,
 * and every exit cancels the timer so a stale one cannot fire later.
 */
#include "platform/ui/LongPressGestureRecognizer.h"

#include <cmath>

#include "platform/foundation/RunLoop.h"

namespace platform {

LongPressGestureRecognizer::~LongPressGestureRecognizer() { cancelTimer(); }

void LongPressGestureRecognizer::cancelTimer() {
    // A timer_ of 0 means none is pending, so repeated calls are harmless.
    if (timer_) RunLoop::main().cancelTimer(timer_);
    timer_ = 0;
}

void LongPressGestureRecognizer::touchBegan(const Touch& touch) {
    GestureRecognizer::touchBegan(touch);
    cancelTimer();
    auto& loop = RunLoop::main();
    // Only a weak reference is captured, so a pending timer never keeps the recognizer alive.
    std::weak_ptr<GestureRecognizer> weak = shared_from_this();
    timer_ = loop.addTimer(loop.now() + seconds(minimumPressDuration_), Duration::zero(), [weak] {
        auto self = std::dynamic_pointer_cast<LongPressGestureRecognizer>(weak.lock());
        if (!self) return;
        // Cleared first so a later cancelTimer does not cancel an id that has already fired.
        self->timer_ = 0;
        if (self->state() == State::Possible) self->setState(State::Began);
    });
}

void LongPressGestureRecognizer::touchMoved(const Touch& touch) {
    GestureRecognizer::touchMoved(touch);
    if (state() == State::Possible) {
        Point a = touch.windowLocation, b = touch.startWindowLocation;
        // Measured from where the touch started, e.g. 6 right and 8 down is exactly 10 points and
        // does not exceed the default.
        if (std::hypot(a.x - b.x, a.y - b.y) > allowableMovement_) {
            cancelTimer();
            setState(State::Failed);
        }
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void LongPressGestureRecognizer::touchEnded(const Touch& touch) {
    GestureRecognizer::touchEnded(touch);
    cancelTimer();
    // Lifting while still Possible means the timer had not fired: the press was too short.
    if (state() == State::Began || state() == State::Changed) setState(State::Ended);
    else if (state() == State::Possible) setState(State::Failed);
}

void LongPressGestureRecognizer::touchCancelled(const Touch& touch) {
    cancelTimer();
    GestureRecognizer::touchCancelled(touch);
}

void LongPressGestureRecognizer::reset() {
    cancelTimer();
    GestureRecognizer::reset();
}

}  // namespace platform
