/*
 * Draws one line of text in up to three runs from the left edge: bytes before and after the
 * coloured range in the label's colour, and the range in its own colour.
 */
#include "hall/FeedSourceLabel.h"

#include "platform/ui/Painter.h"

void FeedSourceLabel::setColoredRange(std::size_t start, std::size_t length, platform::Color color) {
    start_ = start;
    length_ = length;
    color_ = color;
}

std::string FeedSourceLabel::coloredText() const {
    // A start past the end gives an empty string; substr clamps an overlong length.
    if (start_ >= text().size()) return {};
    return text().substr(start_, length_);
}

void FeedSourceLabel::draw(platform::Painter& painter) const {
    // With no range set, or one past the text, it draws as a plain label.
    if (length_ == 0 || start_ >= text().size()) {
        Label::draw(painter);
        return;
    }
    View::draw(painter);
    const std::string head = text().substr(0, start_);
    const std::string tail = coloredText();
    const std::string rest = start_ + length_ < text().size() ? text().substr(start_ + length_) : std::string();
    auto b = bounds();
    double x = b.origin.x;
    auto run = [&](const std::string& part, platform::Color color) {
        if (part.empty()) return;
        double w = platform::measureText(part, font()).width;
        painter.drawText(part, platform::Rect(x, b.origin.y, w + 1, b.size.height), font(), color,
                         platform::TextAlignment::Left, 1);
        x += w;
    };
    run(head, textColor());
    run(tail, color_);
    run(rest, textColor());
}
