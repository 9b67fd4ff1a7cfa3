/*
 * Gives a round view a looping pulse and two moves between its own centre and the screen's centre.
 * Each animation is stored under its own key so it can be removed alone. stopAnimation ends the
 * pulse and sends the view to the screen's centre, openAnimation clears everything and sends it
 * back, and cleanAnimation only clears.
 */
#include "screens/home/AnimationView.h"

#include "platform/foundation/Device.h"
#include "platform/ui/Animation.h"

namespace {
constexpr const char* kPulseKey = "scale";
constexpr const char* kReturnKey = "tran";
constexpr const char* kGatherKey = "position";
}  // namespace

AnimationView::AnimationView(platform::ConstructionKey, platform::Rect frame) : View(frame) {
    // A radius of half the width makes a square frame a circle; a 60×60 frame, for example, gets a
    // radius of 30.
    setCornerRadius(frame.size.width / 2);
    setClipsToBounds(true);
}

void AnimationView::startAnimation() {
    // The pulse is built once and reused, so scale_ and the duration are read only on the first
    // call.
    if (!pulse_) {
        pulse_ = platform::Animation::basic("transform.scale");
        pulse_->fromValue = 1.0;
        // A scale_ of 0 counts as unset and falls back to kDefaultScale.
        pulse_->toValue = scale_ != 0 ? scale_ : kDefaultScale;
        pulse_->duration = effectiveDuration();
        pulse_->autoreverses = true;
        pulse_->repeatCount = platform::Animation::kForever;
        pulse_->curve = platform::AnimationCurve::Linear;
        pulse_->removedOnCompletion = false;
    }
    addAnimation(pulse_, kPulseKey);
}

void AnimationView::openAnimation() {
    // Clearing first drops the pulse and the earlier gather move, which is not removed on
    // completion, before the move back starts.
    removeAllAnimations();
    addMove(screenCentre(), center(), kReturnKey);
}

void AnimationView::stopAnimation() {
    removeAnimation(kPulseKey);
    addMove(center(), screenCentre(), kGatherKey);
}

void AnimationView::cleanAnimation() { removeAllAnimations(); }

void AnimationView::addMove(platform::Point from, platform::Point to, const std::string& key) {
    auto move = platform::Animation::basic("position");
    move->fromValue = from;
    move->toValue = to;
    move->duration = effectiveDuration();
    move->removedOnCompletion = false;
    addAnimation(move, key);
}

platform::Point AnimationView::screenCentre() const {
    auto parent = superview();
    // Without a superview, both ends of a move are the view's own centre, so the view does not
    // travel.
    if (!parent) return center();
    if (window()) {
        return parent->convertPointFrom(
            {platform::Device::screenWidth() / 2, platform::Device::screenHeight() / 2}, nullptr);
    }
    // Outside a window, the parent's centre in its own coordinates stands in for the screen's
    // centre.
    auto bounds = parent->bounds();
    return {bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
}
