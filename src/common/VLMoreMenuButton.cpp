/*
 * Places a more-menu grid button by its index and lays out its image above a centred caption
 * label.
 */
#include "common/VLMoreMenuButton.h"

using platform::Rect;

VLMoreMenuButton::VLMoreMenuButton(platform::ConstructionKey, unsigned type, unsigned index)
    : Button(Rect(8 + kWidth * (index % kPerRow), kHeight * (index / kPerRow), kWidth, kHeight)),
      type_(type),
      index_(index),
      textLabel_(std::make_shared<platform::Label>(Rect(0, 64, kWidth, 36))) {
    // These insets leave a 46 x 46 image area (76 - 30 wide, 100 - 54 high), matching the menu's
    // image size.
    setImageEdgeInsets({15, 15, 39, 15});
    textLabel_->setTextColor(platform::Color::black());
    textLabel_->setFont(platform::Font::system(14));
    textLabel_->setTextAlignment(platform::TextAlignment::Center);
    textLabel_->setBackgroundColor(platform::Color::clear());
}

void VLMoreMenuButton::didConstruct() {
    // The caption label is added only after the base class has done its own setup.
    Button::didConstruct();
    addSubview(textLabel_);
}
