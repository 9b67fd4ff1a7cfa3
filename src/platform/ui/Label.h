#pragma once

#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace platform {

// A view that shows text: one font, one colour, an alignment and a line limit
// (0 = as many lines as fit). Text that does not fit ends in an ellipsis.
// The text is drawn vertically centred in the bounds, as the platform does.
class Label : public View {
public:
    // Labels take no touches of their own (a touch on one goes to the view
    // under it), as on the platform.
    explicit Label(Rect frame = {});
    Label(Rect frame, std::string text);

    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    const Font& font() const { return font_; }
    void setFont(Font font) { font_ = font; }
    double fontSize() const { return font_.size; }
    void setFontSize(double size) { font_.size = size; }
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; }
    // Used instead of textColor while highlighted (a selected table cell).
    Color highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(Color c) { highlightedTextColor_ = c; hasHighlightedColor_ = true; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines) { numberOfLines_ = lines; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }

    // The text's measured size within size.width (0 or less: no limit).
    Size sizeThatFits(Size size) const override;
    // Where the text lands in the bounds (vertically centred, clipped to them).
    Rect textRect() const;
    Color currentTextColor() const;

    std::string accessibilityText() const override { return text_; }
    void draw(Painter& painter) const override;

private:
    std::string text_;
    Font font_ = Font::system(17);
    Color textColor_ = Color::black();
    Color highlightedTextColor_ = Color::white();
    bool hasHighlightedColor_ = false;
    bool highlighted_ = false;
    bool enabled_ = true;
    TextAlignment alignment_ = TextAlignment::Left;
    int numberOfLines_ = 1;
};

}  // namespace platform
