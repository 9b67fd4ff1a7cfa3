/*
 * Drives one finger through a window, from down to up or cancel, and keeps the tap count across
 * touches. down hit-tests the point and collects the enabled recognisers on the hit view and its
 * ancestors. Every later event updates the single shared Touch and goes through feed. feed passes
 * the phase to each live recogniser, calling settle after each one so the first recogniser to
 * become active wins and fails the rivals it cannot run alongside. feed then sends the phase to
 * the hit view, unless the winner cancelled the view's touches. up and cancel end with finish,
 * which resets the recognisers so the next down starts clean.
 */
#include "platform/ui/TouchDispatcher.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {
// A new down counts as a repeat tap only if it comes within this many seconds of the last lift and
// within kMultiTapDistance points of it.
constexpr double kMultiTapInterval = 0.35;
constexpr double kMultiTapDistance = 20;

double clockSeconds() { return toSeconds(RunLoop::main().now().time_since_epoch()); }
// Recognisers that were disabled, failed or cancelled during this touch get no further phases.
bool live(const GestureRecognizer& r) {
    return r.isEnabled() && r.state() != GestureRecognizer::State::Failed &&
           r.state() != GestureRecognizer::State::Cancelled;
}
}  // namespace

void TouchDispatcher::down(Point p) {
    // A second down while a touch is still active first sends Cancelled to the old touch's
    // recognisers and view.
    if (active_) cancel();
    // Layout runs first, so the hit test sees current frames.
    window_.layoutTree();
    double now = clockSeconds();
    // Example: the last lift was at 10.0 s at (100,100), and this down is at 10.3 s at (110,105).
    // The gap is 0.3 s and the distance is about 11.2, so tapCount_ goes from 1 to 2. Because
    // lastUpTime_ starts at -1e9, the first down always counts 1.
    bool again = now - lastUpTime_ <= kMultiTapInterval &&
                 std::hypot(p.x - lastUpPoint_.x, p.y - lastUpPoint_.y) <= kMultiTapDistance;
    tapCount_ = again ? tapCount_ + 1 : 1;

    active_ = true;
    viewCancelled_ = false;
    winner_.reset();
    recognizers_.clear();
    view_ = window_.hitTest(p);
    touch_ = Touch{TouchPhase::Began, p, p, p, tapCount_, now, now, view_};
    // With nothing hit, the touch stays active with no recognisers and no view, so move and up
    // deliver nothing.
    if (!view_) return;

    // The hit view's recognisers first, then each ancestor's. A control's own
    // taps win over tap recognisers further up.
    bool controlBelow = false;
    for (auto v = view_; v; v = v->superview()) {
        for (auto& r : v->gestureRecognizers()) {
            if (!r->isEnabled()) continue;
            // controlBelow is set only after v's own recognisers are taken, so a control keeps its
            // own tap recognisers and only its ancestors lose theirs.
            if (controlBelow && dynamic_cast<TapGestureRecognizer*>(r.get())) continue;
            // Resetting here clears any state left over from an earlier touch.
            r->reset();
            recognizers_.push_back(r);
        }
        if (v->handlesOwnTaps()) controlBelow = true;
    }
    feed(TouchPhase::Began);
}

void TouchDispatcher::move(Point p) {
    if (!active_) return;
    touch_.previousWindowLocation = touch_.windowLocation;
    touch_.windowLocation = p;
    touch_.timestamp = clockSeconds();
    feed(TouchPhase::Moved);
}

void TouchDispatcher::up(Point p) {
    if (!active_) return;
    touch_.previousWindowLocation = touch_.windowLocation;
    touch_.windowLocation = p;
    touch_.timestamp = clockSeconds();
    feed(TouchPhase::Ended);
    // The lift is recorded after the Ended phase is delivered, so it only affects the next down's
    // tap count.
    lastUpTime_ = touch_.timestamp;
    lastUpPoint_ = p;
    finish();
}

void TouchDispatcher::cancel() {
    if (!active_) return;
    touch_.timestamp = clockSeconds();
    feed(TouchPhase::Cancelled);
    finish();
}

void TouchDispatcher::feed(TouchPhase phase) {
    touch_.phase = phase;
    settle();  // a long press may have been recognised by its timer meanwhile
    // The loop runs over a copy, so a change to recognizers_ during a callback cannot invalidate
    // it.
    for (auto& r : std::vector<std::shared_ptr<GestureRecognizer>>(recognizers_)) {
        if (!live(*r)) continue;
        switch (phase) {
            case TouchPhase::Began: r->touchBegan(touch_); break;
            case TouchPhase::Moved: r->touchMoved(touch_); break;
            case TouchPhase::Ended: r->touchEnded(touch_); break;
            case TouchPhase::Cancelled: r->touchCancelled(touch_); break;
        }
        // Settling after each recogniser means a recogniser that has just become active fails its
        // rivals before they see this phase.
        settle();
    }
    // The view gets each phase after the recognisers, and gets nothing once a winner has cancelled
    // its touches.
    if (!view_ || viewCancelled_) return;
    switch (phase) {
        case TouchPhase::Began: view_->touchesBegan(touch_); break;
        case TouchPhase::Moved: view_->touchesMoved(touch_); break;
        case TouchPhase::Ended: view_->touchesEnded(touch_); break;
        case TouchPhase::Cancelled: view_->touchesCancelled(touch_); break;
    }
}

void TouchDispatcher::settle() {
    // The winner is chosen once per touch: the first enabled, active recogniser in list order,
    // which puts the hit view's recognisers ahead of its ancestors'.
    if (!winner_) {
        for (auto& r : recognizers_)
            if (r->isEnabled() && r->isActive()) {
                winner_ = r;
                break;
            }
        if (!winner_) return;
        for (auto& other : recognizers_) {
            // Only recognisers still Possible are failed; ones already recognised or failed keep
            // their state.
            if (other == winner_ || other->state() != GestureRecognizer::State::Possible) continue;
            bool together = (winner_->shouldRecognizeSimultaneously &&
                             winner_->shouldRecognizeSimultaneously(*winner_, *other)) ||
                            (other->shouldRecognizeSimultaneously &&
                             other->shouldRecognizeSimultaneously(*other, *winner_));
            if (!together) other->state_ = GestureRecognizer::State::Failed;
        }
    }
    // This check runs on every settle, and viewCancelled_ makes it fire once.
    if (winner_->cancelsTouchesInView() && view_ && !viewCancelled_) {
        viewCancelled_ = true;
        // If the winner takes over during Began, feed skips the view, so the view never saw the
        // touch and gets no Cancelled. The view is sent a copy so that touch_ keeps its real phase
        // for the recognisers.
        if (touch_.phase != TouchPhase::Began) {  // the view saw the beginning: tell it the rest is gone
            Touch t = touch_;
            t.phase = TouchPhase::Cancelled;
            view_->touchesCancelled(t);
        }
    }
}

void TouchDispatcher::finish() {
    // touch_ is left as it was; only the recognisers, the winner and the hit view are dropped.
    active_ = false;
    for (auto& r : recognizers_) r->reset();
    recognizers_.clear();
    winner_.reset();
    view_.reset();
}

}  // namespace platform
