/*
 * Builds a count button's two subviews: an 18-point icon near the top left, and a centred white
 * number line at y 25 that spans the whole width of the button's frame.
 */
#include "hall/ActionButton.h"

ActionButton::ActionButton(platform::Rect frame) : Button(frame) {
    icon_ = std::make_shared<platform::ImageView>(platform::Rect(10, 5, 18, 18));
    icon_->setUserInteractionEnabled(false);
    addSubview(icon_);
    number_ = std::make_shared<platform::Label>(platform::Rect(0, 25, frame.size.width, 15));
    number_->setTextColor(platform::Color::white());
    number_->setFont(platform::Font::system(12));
    number_->setTextAlignment(platform::TextAlignment::Center);
    number_->setBackgroundColor(platform::Color::clear());
    number_->setUserInteractionEnabled(false);
    addSubview(number_);
}
