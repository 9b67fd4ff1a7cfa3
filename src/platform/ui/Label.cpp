#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Painter.h"

namespace platform {

Label::Label(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

Label::Label(Rect frame, std::string text) : Label(frame) { text_ = std::move(text); }

Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) return {0, 0};
    double maxWidth = numberOfLines_ == 1 ? 0 : std::max(0.0, size.width);
    Size s = measureText(text_, font_, maxWidth, numberOfLines_);
    return {std::ceil(s.width), std::ceil(s.height)};
}

Rect Label::textRect() const {
    Rect b = bounds();
    // Layouts size labels by the design's boxes, not by their text: text
    // shorter than its box sits in the middle of the box's height. Only
    // what the box can show is measured: two lines more than it holds still
    // tell a text that overflows it from one that fits.
    const double within = numberOfLines_ == 1 ? 0 : b.height() + 2 * font_.size;
    Size s = measureText(text_, font_, b.width(), numberOfLines_, within);
    double h = std::min(s.height, b.height());
    return Rect(b.minX(), b.minY() + (b.height() - h) / 2, b.width(), h);
}

Color Label::currentTextColor() const {
    Color c = highlighted_ && hasHighlightedColor_ ? highlightedTextColor_ : textColor_;
    if (!enabled_) c.alpha *= 0.45;
    return c;
}

void Label::draw(Painter& painter) const {
    View::draw(painter);
    if (text_.empty()) return;
    painter.drawText(text_, textRect(), font_, currentTextColor(), alignment_, numberOfLines_);
}

}  // namespace platform
