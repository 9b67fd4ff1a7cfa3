/*
 * Draws a match-rate badge as a round white view with a separate ring view and a centred label,
 * and switches it between its plain and selected looks.
 */
#include "screens/home/RateView.h"

void RateView::didConstruct() {
    const platform::Rect frame = this->frame();
    setBackgroundColor(platform::Color::white());
    // A radius of half the height makes the 29-point badge a circle.
    setCornerRadius(frame.height() / 2);
    setClipsToBounds(true);
    borderView_ = std::make_shared<platform::View>(platform::Rect(0, 0, frame.width(), frame.height()));
    borderView_->setBackgroundColor(platform::Color::clear());
    borderView_->setBorderWidth(1);
    borderView_->setBorderColor(kText);
    borderView_->setCornerRadius(frame.height() / 2);
    addSubview(borderView_);
    rateLb_ = std::make_shared<platform::Label>(platform::Rect(0, 0, frame.width(), frame.height()));
    rateLb_->setFont(platform::Font::boldSystem(11));
    rateLb_->setTextColor(kText);
    rateLb_->setTextAlignment(platform::TextAlignment::Center);
    addSubview(rateLb_);
}

void RateView::setSelected(bool selected) {
    selected_ = selected;
    auto ring = borderView_;
    auto label = rateLb_;
    auto self = std::static_pointer_cast<RateView>(shared_from_this());
    // Only scale and fill animate, over 0.3 seconds. At 1.4 times, the selected 29-point badge
    // grows to about 40.6 points.
    platform::View::animate(kAnimationSeconds, [self, ring, label, selected] {
        double scale = selected ? kSelectedScale : 1.0;
        self->setTransform(platform::AffineTransform::scale(scale, scale));
        self->setBackgroundColor(selected ? kSelectedFill : platform::Color::white());
    });
    // Label colour and ring change at once, outside the animation. The ring is hidden because the
    // blue fill takes its place.
    label->setTextColor(selected ? platform::Color::white() : kText);
    ring->setHidden(selected);
}
