/*
 * Keeps a recogniser's actions, last touch and state, and runs the actions whenever the state
 * moves to Began, Changed, Ended or Cancelled. The base touch handlers only record the touch.
 * Disabling or cancelling a running gesture moves it to Cancelled, and a touch cancelled before
 * recognition moves it to Failed.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/View.h"

namespace platform {

GestureRecognizer::GestureRecognizer(Action action) {
    if (action) actions_.push_back(std::move(action));
}

void GestureRecognizer::addAction(Action action) {
    if (action) actions_.push_back(std::move(action));
}

void GestureRecognizer::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled && (state_ == State::Began || state_ == State::Changed)) setState(State::Cancelled);
}

Point GestureRecognizer::locationInView(const View* v) const { return touch_.locationIn(v); }

void GestureRecognizer::touchBegan(const Touch& touch) { touch_ = touch; }
void GestureRecognizer::touchMoved(const Touch& touch) { touch_ = touch; }
void GestureRecognizer::touchEnded(const Touch& touch) { touch_ = touch; }
void GestureRecognizer::touchCancelled(const Touch& touch) {
    touch_ = touch;
    if (state_ == State::Began || state_ == State::Changed) setState(State::Cancelled);
    else if (state_ == State::Possible) setState(State::Failed);
}

void GestureRecognizer::reset() { state_ = State::Possible; }

void GestureRecognizer::setState(State state) {
    // Ended straight from Possible is a discrete gesture starting, so shouldBegin is asked then,
    // just as for Began.
    bool starting = state == State::Began || (state == State::Ended && state_ == State::Possible);
    if (starting && shouldBegin && !shouldBegin(*this)) state = State::Failed;
    state_ = state;
    if (state == State::Possible || state == State::Failed) return;
    auto keep = shared_from_this();  // an action may remove the recogniser from its view
    // Iterating a copy keeps the loop valid if an action adds actions while it runs.
    for (auto& action : std::vector<Action>(actions_)) action(*this);
}

}  // namespace platform
