/*
 * Builds and runs the listening picture: a bordered ring and a grey fill that scale with the
 * microphone level, a spinning image, twelve ScaleView bars, an icon, a close button and the
 * shimmering searching label. didConstruct lays everything out from the view's bounds.
 * startAnimation begins the spin and the bar colours and sets the animated_ flag that setVolume
 * needs. startSearchAnimation rests the bars and shows the text, and stopAnimation clears the flag
 * and undoes both phases. levelValue turns a level into the scale term s that the ring, the fill
 * and every bar share.
 */
#include "screens/home/RecordAnimationView.h"

#include <algorithm>
#include <cmath>

#include "common/CUSFlashLabel.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "screens/home/ScaleView.h"

namespace {

// The spin is added under this key, so stopAnimation can remove exactly that animation.
constexpr const char* kRotationKey = "rotation";
constexpr double kCancelSize = 50;

// Bar centres by number, left and right of the button.
const double kLeftX[RecordAnimationView::kBarsPerSide] = {22, 36, 50, 63, 77, 93};
// Each right x is 320 minus the matching left one, so the pairs are symmetric about x = 160.
const double kRightX[RecordAnimationView::kBarsPerSide] = {298, 284, 270, 257, 243, 227};
// Largest back and front layer per bar number; the bars near the centre are the tallest.
const platform::Size kBackSizes[RecordAnimationView::kBarsPerSide] = {{5, 8},  {6, 18}, {7, 28},
                                                                      {8, 48}, {9, 71}, {13, 92}};
const platform::Size kFrontSizes[RecordAnimationView::kBarsPerSide] = {{9, 19},  {10, 29}, {11, 42},
                                                                       {12, 80}, {13, 101}, {15, 136}};

// Gives a rectangle of the given size centred on the point; for example, centre (160, 200) and
// size 15×136 give origin (152.5, 132).
platform::Rect centredRect(platform::Point centre, platform::Size size) {
    return {centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height};
}

}  // namespace

RecordAnimationView::RecordAnimationView(platform::ConstructionKey, platform::Rect frame) : View(frame) {
    setBackgroundColor(platform::Color::white());
}

void RecordAnimationView::didConstruct() {
    const auto size = bounds().size;
    const platform::Point middle{size.width / 2, size.height / 2};

    circleView_ = std::make_shared<platform::View>(centredRect(middle, {kButtonSize, kButtonSize}));
    circleView_->setCornerRadius(kButtonSize / 2);
    circleView_->setBorderWidth(0.5);
    circleView_->setBorderColor(platform::Color::gray(0.8));
    circleView_->setUserInteractionEnabled(false);
    addSubview(circleView_);

    // It is added after circleView_, so the grey fill is drawn over the ring's border. Neither
    // view takes touches.
    outerCircle_ = std::make_shared<platform::View>(centredRect(middle, {kButtonSize, kButtonSize}));
    outerCircle_->setCornerRadius(kButtonSize / 2);
    outerCircle_->setBackgroundColor(platform::Color::gray(0.97));
    outerCircle_->setUserInteractionEnabled(false);
    addSubview(outerCircle_);

    rotationView_ = std::make_shared<platform::ImageView>(centredRect(middle, {kRotationSize, kRotationSize}));
    rotationView_->setImage(platform::Image::named("record_rotation@2x", {kRotationSize, kRotationSize}));
    addSubview(rotationView_);

    for (int side = 0; side < 2; ++side)
        for (int number = 0; number < kBarsPerSide; ++number) {
            const double x = side == 0 ? kLeftX[number] : kRightX[number];
            // Each bar's frame is its largest front layer, centred at its x on the vertical
            // middle. Its number becomes its starting colour index, so bars at the same distance
            // from the centre on both sides share colours.
            auto bar = platform::construct<ScaleView>(centredRect({x, middle.y}, kFrontSizes[number]), kBackSizes[number],
                                       kFrontSizes[number], number);
            addSubview(bar);
            // Left bars are pushed first, then right bars; scaleArr() reports them in this order.
            scaleArr_.push_back(bar);
        }

    iconView_ = std::make_shared<platform::ImageView>(platform::Rect{middle.x - 60, size.height - 70, 120, 40});
    iconView_->setImage(platform::Image::named("record_icon@2x", {120, 40}));
    addSubview(iconView_);

    cancelBtn_ = std::make_shared<platform::Button>(platform::Rect{size.width - kCancelSize, 20, kCancelSize, kCancelSize});
    cancelBtn_->setImage(platform::Image::named("record_close@2x", {24, 24}));
    addSubview(cancelBtn_);

    searchLb_ = std::make_shared<CUSFlashLabel>(platform::Rect{0, 100, size.width, 30});
    searchLb_->setFont(platform::Font::system(22));
    searchLb_->setTextColor(platform::Color::black());
    searchLb_->setTextAlignment(platform::TextAlignment::Center);
    searchLb_->setSpotlightColor(platform::Color::white());
    searchLb_->setText(platform::Localization::shared().string("label_searching"));
    // It stays hidden until the search phase.
    searchLb_->setHidden(true);
    addSubview(searchLb_);
}

double RecordAnimationView::levelValue(double level) {
    // The negated test also catches NaN, which compares false to everything.
    if (!(level > 0)) return 0;  // silence, and a level that is not a number
    level = std::min(level, 1.0);
    // Worked example: level 0.0625 gives 0.0625^0.25 = 0.5, then 5 × (1 − 1/1.5) ≈ 1.67. Level 1,
    // or anything above it after the clamp, gives 2.5.
    return 5 * (1 - 1 / (std::pow(level, 0.25) + 1));
}

double RecordAnimationView::ringScale(double level) { return levelValue(level) + 0.5; }

void RecordAnimationView::startAnimation() {
    auto spin = platform::Animation::basic("transform.rotation.z");
    spin->fromValue = 0.0;
    // The image makes one full turn every 1.5 seconds, repeated forever; the linear curve keeps
    // the speed constant across repeats.
    spin->toValue = 2 * M_PI;
    spin->duration = kRotationSeconds;
    spin->repeatCount = platform::Animation::kForever;
    spin->curve = platform::AnimationCurve::Linear;
    rotationView_->addAnimation(spin, kRotationKey);
    for (auto& bar : scaleArr_) bar->startColorAnimation();
    animated_ = true;
}

void RecordAnimationView::setVolume(double level) {
    // Level updates that arrive before startAnimation or after stopAnimation are dropped.
    if (!animated_) return;
    const double s = levelValue(level);
    platform::View::animate(kVolumeSeconds, 0, platform::AnimationCurve::Linear, [this, s] {
        // This is the same scale ringScale gives. For s ≈ 1.67 the ring scales to about 2.17 and
        // the fill to about 1.37.
        circleView_->setTransform(platform::AffineTransform::scale(s + 0.5, s + 0.5));
        // The inner fill would turn inside out below zero; it vanishes instead.
        const double inner = std::max(0.0, s - 0.3);
        outerCircle_->setTransform(platform::AffineTransform::scale(inner, inner));
        // Each bar subtracts its own rest level from s and stays a dot below it.
        for (auto& bar : scaleArr_) bar->startAnimationWithVolume(s);
    });
}

void RecordAnimationView::startSearchAnimation() {
    // Bars stop their colour timers and return to dots. The spin and animated_ are left as they
    // are; only stopAnimation clears them.
    for (auto& bar : scaleArr_) bar->stopAnimation();
    searchLb_->setHidden(false);
    searchLb_->startAnimating();
}

void RecordAnimationView::stopAnimation() {
    // Clearing the flag makes later setVolume calls do nothing.
    animated_ = false;
    rotationView_->removeAnimation(kRotationKey);
    for (auto& bar : scaleArr_) bar->stopAnimation();
    searchLb_->stopAnimating();
    searchLb_->setHidden(true);
}
