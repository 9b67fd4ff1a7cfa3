/*
 * Draws one level bar as two stacked rounded layers, a back and a front, each with its own
 * opacity; both start as a dot and are stretched by scale transforms. startAnimationWithVolume
 * maps the shared level term onto each layer's largest size. A repeating timer steps both layers
 * through the colour table, starting from the bar's own index. stopAnimation ends the timer and
 * snaps colour and size back.
 */
#include "screens/home/ScaleView.h"

#include <algorithm>

#include "platform/foundation/Timer.h"

namespace {

platform::Color rgb(unsigned value) {
    // Splits a 0xRRGGBB value into red, green and blue channels in 0..1, with full opacity.
    return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, 1};
}

// One axis of a layer's scale: the dot at level e = 0, the full size at 1.
double axisScale(double e, double full) {
    // e = 0 gives 1, the plain dot. e = 1 gives full / kDotSize, so the layer reaches full points
    // on that axis.
    return (e * (full - ScaleView::kDotSize) + ScaleView::kDotSize) / ScaleView::kDotSize;
}

}  // namespace

ScaleView::ScaleView(platform::ConstructionKey, platform::Rect frame, platform::Size bSize, platform::Size fSize, int flag)
    : View(frame), bSize_(bSize), fSize_(fSize), curFlag_(flag), tempFlag_(flag) {
    setUserInteractionEnabled(false);
}

ScaleView::~ScaleView() {
    if (colorTimer_) colorTimer_->invalidate();
}

platform::Color ScaleView::colour(int index) {
    static const unsigned kTable[kColourCount] = {0x1D6FE0, 0x1D5EE0, 0x1D4EE0, 0x1D3EE0, 0x1D3EE0, 0x1D1DE0};
    // The double modulo keeps negative indexes in range: −1 maps to the last entry.
    return rgb(kTable[((index % kColourCount) + kColourCount) % kColourCount]);
}

void ScaleView::didConstruct() {
    const auto size = bounds().size;
    const platform::Rect dot{(size.width - kDotSize) / 2, (size.height - kDotSize) / 2, kDotSize, kDotSize};
    // Both layers start as the same centred dot and differ only in alpha.
    for (auto* layer : {&bgView_, &fgView_}) {
        *layer = std::make_shared<platform::View>(dot);
        (*layer)->setCornerRadius(kDotSize / 2);
        (*layer)->setUserInteractionEnabled(false);
        addSubview(*layer);
    }
    bgView_->setAlpha(kBackOpacity);
    fgView_->setAlpha(kFrontOpacity);
    setLayerColour(colour(curFlag_));
}

void ScaleView::setLayerColour(platform::Color colour) {
    bgView_->setBackgroundColor(colour);
    fgView_->setBackgroundColor(colour);
}

void ScaleView::startColorAnimation() {
    // Restarting replaces a running timer rather than adding a second one.
    if (colorTimer_) colorTimer_->invalidate();
    // The timer holds only a weak pointer, so it does not keep the bar alive; the destructor
    // invalidates it.
    std::weak_ptr<ScaleView> weak = std::static_pointer_cast<ScaleView>(shared_from_this());
    colorTimer_ = platform::Timer::scheduled(kColourTickSeconds, true, [weak](const std::shared_ptr<platform::Timer>&) {
        if (auto self = weak.lock()) self->colourTick();
    });
}

void ScaleView::colourTick() {
    // The first tick fades to the bar's own colour, so the first visible change comes on the
    // second tick. tempFlag_ grows without bound, and the modulo wraps it.
    const platform::Color next = colour(tempFlag_ % kColourCount);
    platform::View::animate(kColourFadeSeconds, 0, platform::AnimationCurve::Linear,
                            [this, next] { setLayerColour(next); });
    ++tempFlag_;
}

void ScaleView::startAnimationWithVolume(double s) {
    // Below the rest level the bar stays a dot: the plain formula would turn
    // negative there and draw a tall bar, flipped, for silence.
    const double e = std::max(0.0, s - kRestLevel);
    // Back and front layers stretch toward their own largest sizes, so at the same e the front
    // layer is the larger one.
    const auto back = platform::AffineTransform::scale(axisScale(e, bSize_.width), axisScale(e, bSize_.height));
    const auto front = platform::AffineTransform::scale(axisScale(e, fSize_.width), axisScale(e, fSize_.height));
    bgView_->setTransform(back);
    fgView_->setTransform(front);
}

void ScaleView::stopAnimation() {
    if (colorTimer_) {
        colorTimer_->invalidate();
        colorTimer_.reset();
    }
    bgView_->removeAllAnimations();
    fgView_->removeAllAnimations();
    // Resetting the counter makes the next colour cycle start again from the bar's own colour.
    tempFlag_ = curFlag_;
    // Without animation, the layers jump straight back to their colour and dot size instead of
    // fading.
    platform::View::performWithoutAnimation([this] {
        setLayerColour(colour(curFlag_));
        bgView_->setTransform({});
        fgView_->setTransform({});
    });
}
