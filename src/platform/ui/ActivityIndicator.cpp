/*
 * Draws a spinner whose spokes fade behind one bright lead spoke, which a repeating timer moves
 * forward while the spinner animates. startAnimating creates the timer, and each tick advances
 * phase_. draw reads phase_ to give each spoke its alpha. stopAnimating cancels the timer and may
 * hide the view. isAnimating only checks whether a timer is held, so timer_ is the state that
 * start, stop and setHidesWhenStopped all check.
 */
#include "platform/ui/ActivityIndicator.h"

#include <cmath>
#include <numbers>

#include "platform/foundation/Timer.h"
#include "platform/ui/Painter.h"

namespace platform {

ActivityIndicator::ActivityIndicator(Style style) : style_(style) {
    // setStyle sets the colour and the size, keeping the frame's origin, so calling it here gives
    // the initial style both.
    setStyle(style);
    setHidden(true);
}

ActivityIndicator::~ActivityIndicator() {
    if (timer_) timer_->invalidate();
}

Size ActivityIndicator::sizeForStyle(Style style) { return style == Style::WhiteLarge ? Size{37, 37} : Size{20, 20}; }

void ActivityIndicator::setStyle(Style style) {
    style_ = style;
    color_ = style == Style::Gray ? Color::gray(0.5) : Color::white();
    Size s = sizeForStyle(style);
    setFrame(Rect(frame().minX(), frame().minY(), s.width, s.height));
}

void ActivityIndicator::setHidesWhenStopped(bool h) {
    hidesWhenStopped_ = h;
    if (!isAnimating()) setHidden(h);
}

void ActivityIndicator::startAnimating() {
    setHidden(false);
    // Starting again while already running keeps the one existing timer, so the spinner never
    // steps faster.
    if (timer_) return;
    std::weak_ptr<View> weak = weak_from_this();
    // The timer holds the view weakly: a spinner dropped while spinning stops.
    timer_ = Timer::scheduled(kStepSeconds, true, [weak](const std::shared_ptr<Timer>& t) {
        auto self = std::static_pointer_cast<ActivityIndicator>(weak.lock());
        if (!self) {
            t->invalidate();
            return;
        }
        self->phase_ = (self->phase_ + 1) % kSpokes;
    });
}

void ActivityIndicator::stopAnimating() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicator::draw(Painter& painter) const {
    View::draw(painter);
    Rect b = bounds();
    double cx = b.width() / 2, cy = b.height() / 2;
    double outer = std::min(cx, cy), inner = outer * 0.5;
    double width = std::max(2.0, outer / 4.5);
    for (int i = 0; i < kSpokes; ++i) {
        double angle = 2 * std::numbers::pi * i / kSpokes - std::numbers::pi / 2;
        // age is how many steps spoke i trails the lead spoke: with phase_ 2 and i 3, (2 - 3 + 12)
        // % 12 = 11, the dimmest.
        int age = (phase_ - i + kSpokes) % kSpokes;  // 0 = brightest
        Color c = color_;
        // Alpha falls linearly from full at age 0 to a quarter at age 11 (1 - 0.75 * 11 / 11 =
        // 0.25).
        c.alpha *= 1.0 - 0.75 * age / (kSpokes - 1);
        painter.drawLine({cx + inner * std::cos(angle), cy + inner * std::sin(angle)},
                         {cx + outer * std::cos(angle), cy + outer * std::sin(angle)}, c, width);
    }
}

}  // namespace platform
