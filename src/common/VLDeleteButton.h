#pragma once

#include <memory>

#include "platform/ui/Button.h"

// The bordered button of the multi-select delete bar (also the downloads
// screen's start-all and pause-all buttons). Style 0 is the plain grey-bordered
// look, style 1 the red one; any other value keeps the platform's default look.
// The pressed look is its own: the whole button fills with the border colour
// and the caption turns white.
class VLDeleteButton : public platform::Button {
public:
    static constexpr unsigned kTypePlain = 0;
    static constexpr unsigned kTypeRed = 1;

    static platform::Color redColor() { return {234 / 255.0, 40 / 255.0, 32 / 255.0, 1}; }
    static platform::Color greyColor() { return {142 / 255.0, 142 / 255.0, 142 / 255.0, 1}; }

    VLDeleteButton(platform::Rect frame, unsigned type);

    unsigned type() const { return type_; }
    void setHighlighted(bool highlighted) override;

private:
    bool styled() const { return type_ == kTypePlain || type_ == kTypeRed; }
    platform::Color styleColor() const { return type_ == kTypeRed ? redColor() : greyColor(); }
    // Normal (released) caption colour of the style.
    platform::Color restingTitleColor() const { return type_ == kTypeRed ? redColor() : platform::Color::black(); }
    void applyPressedLook(bool pressed);

    unsigned type_;
};
