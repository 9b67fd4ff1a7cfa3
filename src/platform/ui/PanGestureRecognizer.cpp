/*
 * Tracks a pan in window space, with an origin where translation is zero and the last point and
 * time for velocity. Vectors go into or out of a view by converting two points and subtracting
 * them. A move starts the pan once it passes the hysteresis and a subclass's tests accept it. The
 * edge subclass narrows where a pan may start and which way it may go.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include <cmath>

#include "platform/ui/Window.h"

namespace platform {

namespace {
// A vector (not a point) from window space into v's space.
Point vectorIn(const View* v, Point d) {
    if (!v) return d;
    // Converting both 0 and d cancels the view's offset: with a view at (100,50), d (5,0) gives
    // (-95,-50) minus (-100,-50), which is (5,0).
    Point o = v->convertPointFrom({0, 0}, nullptr), e = v->convertPointFrom(d, nullptr);
    return {e.x - o.x, e.y - o.y};
}
Point vectorFrom(const View* v, Point d) {
    if (!v) return d;
    Point o = v->convertPointTo({0, 0}, nullptr), e = v->convertPointTo(d, nullptr);
    return {e.x - o.x, e.y - o.y};
}
}  // namespace

Point PanGestureRecognizer::translationInView(const View* v) const {
    Point now = lastTouch().windowLocation;
    return vectorIn(v, {now.x - origin_.x, now.y - origin_.y});
}

void PanGestureRecognizer::setTranslation(Point translation, const View* v) {
    Point w = vectorFrom(v, translation);
    Point now = lastTouch().windowLocation;
    // Moves the origin so the translation now reads as given; zero puts the origin at the last
    // touch.
    origin_ = {now.x - w.x, now.y - w.y};
}

Point PanGestureRecognizer::velocityInView(const View* v) const { return vectorIn(v, velocity_); }

void PanGestureRecognizer::touchBegan(const Touch& touch) {
    GestureRecognizer::touchBegan(touch);
    if (!acceptsStart(touch)) {
        setState(State::Failed);
        return;
    }
    origin_ = touch.windowLocation;
    lastPoint_ = touch.windowLocation;
    lastTime_ = touch.timestamp;
    velocity_ = {};
}

void PanGestureRecognizer::touchMoved(const Touch& touch) {
    GestureRecognizer::touchMoved(touch);
    double dt = touch.timestamp - lastTime_;
    // When two touches share a timestamp, the previous velocity is kept rather than dividing by
    // zero.
    if (dt > 0)
        velocity_ = {(touch.windowLocation.x - lastPoint_.x) / dt, (touch.windowLocation.y - lastPoint_.y) / dt};
    lastPoint_ = touch.windowLocation;
    lastTime_ = touch.timestamp;
    if (state() == State::Possible) {
        Point d{touch.windowLocation.x - origin_.x, touch.windowLocation.y - origin_.y};
        // A move of (6,8) is exactly 10 points, which is not under the hysteresis, so it goes on
        // to the movement test.
        if (std::hypot(d.x, d.y) < kHysteresis) return;
        if (!acceptsMovement(d)) {
            setState(State::Failed);
            return;
        }
        setState(State::Began);
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void PanGestureRecognizer::touchEnded(const Touch& touch) {
    GestureRecognizer::touchEnded(touch);
    // Lifting before the pan began fails it.
    if (state() == State::Began || state() == State::Changed) setState(State::Ended);
    else if (state() == State::Possible) setState(State::Failed);
}

void PanGestureRecognizer::touchCancelled(const Touch& touch) { GestureRecognizer::touchCancelled(touch); }

bool ScreenEdgePanGestureRecognizer::acceptsStart(const Touch& touch) const {
    double x = touch.windowLocation.x;
    // 320 is used when there is no view or window.
    double width = 320;
    if (auto v = view())
        if (auto w = v->window()) width = w->bounds().width();
    // With a width of 320, a right-edge pan must start at x 300 or more.
    return edge_ == Edge::Left ? x <= kEdgeWidth : x >= width - kEdgeWidth;
}

bool ScreenEdgePanGestureRecognizer::acceptsMovement(Point d) const {
    bool inward = edge_ == Edge::Left ? d.x > 0 : d.x < 0;
    // From the left edge, (12,12) is accepted, while (12,13) and (-12,3) are refused.
    return inward && std::fabs(d.x) >= std::fabs(d.y);
}

}  // namespace platform
