#pragma once

#include <string>

#include "platform/ui/Label.h"

// The repost line's text: one line whose tail (the reposted poster's name)
// is drawn in its own colour, the rest in the label's colour.
class FeedSourceLabel : public platform::Label {
public:
    using Label::Label;

    // Colours `length` bytes from `start` of the current text.
    void setColoredRange(std::size_t start, std::size_t length, platform::Color color);
    std::size_t coloredStart() const { return start_; }
    std::size_t coloredLength() const { return length_; }
    std::string coloredText() const;
    platform::Color coloredColor() const { return color_; }

    void draw(platform::Painter& painter) const override;

private:
    std::size_t start_ = 0;
    std::size_t length_ = 0;
    platform::Color color_ = platform::Color::black();
};
