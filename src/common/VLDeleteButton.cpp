#include "common/VLDeleteButton.h"

using platform::Color;

VLDeleteButton::VLDeleteButton(platform::Rect frame, unsigned type) : Button(frame), type_(type) {
    if (!styled()) return;
    setTitleColor(restingTitleColor(), platform::ControlState::Normal);
    setBorderColor(styleColor());
    setCornerRadius(3);
    setClipsToBounds(true);
    setBorderWidth(0.5);
    applyPressedLook(false);
}

void VLDeleteButton::setHighlighted(bool highlighted) {
    // The colours change before the platform's state refresh so the caption
    // shown for the new state already has the pressed or resting colour.
    if (styled()) applyPressedLook(highlighted);
    Button::setHighlighted(highlighted);
}

void VLDeleteButton::applyPressedLook(bool pressed) {
    setBackgroundColor(pressed ? styleColor() : Color::white());
    Color caption = pressed ? Color::white() : restingTitleColor();
    setTitleColor(caption, platform::ControlState::Normal);
    setTitleColor(caption, platform::ControlState::Highlighted);
    titleLabel()->setTextColor(caption);
}
