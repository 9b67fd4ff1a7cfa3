/*
 * Provides a one-line editable field that keeps its text and a TextSelection. It sends every user
 * edit (typing, paste, backspace, the editing keys, cut) through the private replace, which asks
 * the delegate, applies the change, puts the caret after the new text and then sends
 * EditingChanged and didChange. Offsets are UTF-8 bytes, and secure fields measure and draw one
 * bullet per character. Becoming first responder posts the keyboard notifications and
 * begin-editing callbacks, and a touch ending inside the field asks for it. Layout pins the side
 * views to the edges, and drawing works inside textRect.
 */
#include "platform/ui/TextField.h"

#include <algorithm>

#include "platform/ui/Keyboard.h"
#include "platform/ui/Painter.h"

namespace platform {

// For "aé" (3 bytes), i starts at 2, a continuation byte, and stops at 1.
std::size_t TextField::lastCharacterStart(const std::string& s) {
    if (s.empty()) return 0;
    std::size_t i = s.size() - 1;
    // Step back over continuation bytes (10xxxxxx) to the character's lead byte.
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

// Only lead bytes are counted, so "aé" gives 2 for its 3 bytes.
std::size_t TextField::characterCount(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The old view leaves its superview before being replaced, and the layout request lets
// layoutSubviews place the new one.
void TextField::setLeftView(std::shared_ptr<View> v) {
    if (leftView_) leftView_->removeFromSuperview();
    leftView_ = std::move(v);
    if (leftView_) addSubview(leftView_);
    setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> v) {
    if (rightView_) rightView_->removeFromSuperview();
    rightView_ = std::move(v);
    if (rightView_) addSubview(rightView_);
    setNeedsLayout();
}

std::string TextField::displayedText() const {
    if (!secure_) return text_;
    std::string bullets;
    // Counting characters rather than bytes gives "é" a single bullet.
    for (std::size_t i = 0; i < characterCount(text_); ++i) bullets += "\u2022";
    return bullets;
}

Rect TextField::textRect() const {
    Rect b = bounds();
    // A side without a view gets a 7-point inset unless the border is None; with width 200, a
    // 30-wide left view, no right view and a Line border, the text runs from x 30 for 163 points.
    double inset = border_ == BorderStyle::None ? 0 : 7;
    double left = leftView_ ? leftView_->frame().width() : inset;
    double right = rightView_ ? rightView_->frame().width() : inset;
    return Rect(b.minX() + left, b.minY(), std::max(0.0, b.width() - left - right), b.height());
}

bool TextField::replace(TextRange range, const std::string& replacement) {
    // Both the start and the end of the range must lie inside the text.
    if (range.location > text_.size() || range.location + range.length > text_.size()) return false;
    // A refusal leaves the text and the selection untouched and sends nothing.
    if (auto d = delegate(); d && !d->shouldChangeCharacters(*this, range, replacement)) return false;
    text_.replace(range.location, range.length, replacement);
    // Replacing {2,1} with "xy" leaves the caret at 4.
    selection_.collapseTo(range.location + replacement.size());
    sendActions(ControlEvent::EditingChanged);
    if (auto d = delegate()) d->didChange(*this);
    return true;
}

void TextField::insertText(const std::string& utf8) {
    if (!isEnabled()) return;
    // The return key only asks the delegate, whose answer is not used; any other text is inserted
    // as a paste.
    if (utf8 == "\n") {
        if (auto d = delegate()) d->shouldReturn(*this);
        return;
    }
    paste(utf8);
}

void TextField::paste(const std::string& utf8) {
    if (!isEnabled()) return;
    // A single line: line breaks in pasted text become spaces.
    std::string line = utf8;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    // Clamping first makes selectedRange fit the current text.
    selection_.clampTo(text_);
    replace(selectedRange(), line);
}

void TextField::deleteBackward() {
    if (!isEnabled() || text_.empty()) return;
    textediting::deleteBackward(text_, selection_, [this](std::size_t location, std::size_t length,
                                                          const std::string& with) {
        return replace({location, length}, with);
    });
}

bool TextField::performEditCommand(EditCommand command) {
    if (!isEnabled()) return false;
    return textediting::apply(command, text_, selection_, [this](std::size_t location, std::size_t length,
                                                                 const std::string& with) {
        return replace({location, length}, with);
    });
}

std::optional<std::string> TextField::copySelection(bool cut) {
    // Secure fields answer nothing before the selection is even looked at.
    if (secure_) return std::nullopt;
    auto selected = textediting::selectedText(text_, selection_);
    // A disabled field still gives back the selected text on cut but keeps it.
    if (selected && cut && isEnabled()) replace(selectedRange(), "");
    return selected;
}

bool TextField::clear() {
    // The delegate is asked even when the text is already empty; an empty text then returns true
    // without events.
    if (auto d = delegate(); d && !d->shouldClear(*this)) return false;
    if (text_.empty()) return true;
    text_.clear();
    selection_.collapseTo(0);
    sendActions(ControlEvent::EditingChanged);
    if (auto d = delegate()) d->didChange(*this);
    return true;
}

bool TextField::canBecomeFirstResponder() const {
    if (!isEnabled()) return false;
    auto d = delegate();
    // The const_cast is needed because the delegate question takes a non-const field.
    return !d || d->shouldBeginEditing(const_cast<TextField&>(*this));
}

void TextField::didBecomeFirstResponder() {
    // This clears the text directly, without asking the delegate or sending a change event.
    if (clearsOnBegin_) text_.clear();
    selection_.collapseTo(text_.size());
    Keyboard::postShow();
    if (auto d = delegate()) d->didBeginEditing(*this);
    sendActions(ControlEvent::EditingDidBegin);
}

void TextField::didResignFirstResponder() {
    Keyboard::postHide();
    if (auto d = delegate()) d->didEndEditing(*this);
    sendActions(ControlEvent::EditingDidEnd);
}

// Returns the width of the text before the byte, measured as bullets in secure mode so the caret
// lines up with what is drawn.
double TextField::offsetOf(std::size_t byte) const {
    byte = std::min(byte, text_.size());
    if (byte == 0) return 0;
    std::string before = text_.substr(0, byte);
    if (secure_) {
        std::string bullets;
        for (std::size_t i = 0; i < characterCount(before); ++i) bullets += "\u2022";
        before = bullets;
    }
    return measureText(before, font_).width;
}

void TextField::endTracking(Point local) {
    // Whether the touch was tracked and ended inside is read before the end is handed to
    // Control::endTracking.
    bool inside = isTracking() && isTouchInside(local);
    Control::endTracking(local);
    if (inside && !isFirstResponder()) becomeFirstResponder();
}

void TextField::layoutSubviews() {
    Rect b = bounds();
    if (leftView_) {
        Rect f = leftView_->frame();
        // Side views keep their size and are centred vertically; a 20-high view in a 44-high field
        // sits at y 12.
        leftView_->setFrame(Rect(b.minX(), b.minY() + (b.height() - f.height()) / 2, f.width(), f.height()));
    }
    if (rightView_) {
        Rect f = rightView_->frame();
        rightView_->setFrame(Rect(b.maxX() - f.width(), b.minY() + (b.height() - f.height()) / 2, f.width(), f.height()));
    }
}

void TextField::draw(Painter& painter) const {
    View::draw(painter);
    Rect b = bounds();
    switch (border_) {
        case BorderStyle::None: break;
        case BorderStyle::Line: painter.strokeRect(b, Color::black(), 1); break;
        case BorderStyle::Bezel: painter.strokeRect(b, Color::gray(0.6), 1); break;
        case BorderStyle::RoundedRect:
            painter.fillRect(b, Color::white(), 5);
            painter.strokeRect(b, Color::gray(0.8), 0.5, 5);
            break;
    }
    Rect r = textRect();
    // A 17-point font gives a 20.4-point line, centred in textRect.
    double lineHeight = font_.size * 1.2;
    Rect line(r.minX(), r.minY() + (r.height() - lineHeight) / 2, r.width(), lineHeight);
    if (isFirstResponder() && selection_.hasSelection()) {
        // Offsets are capped at the text area's width so the highlight and the caret stay inside
        // it.
        double from = std::min(r.width(), offsetOf(selection_.start()));
        double to = std::min(r.width(), offsetOf(selection_.end()));
        painter.fillRect(Rect(r.minX() + from, line.minY(), to - from, line.height()), Color{0.7, 0.82, 1.0, 1});
    }
    if (text_.empty()) {
        if (!placeholder_.empty()) painter.drawText(placeholder_, line, font_, placeholderColor_, alignment_, 1);
    } else {
        painter.drawText(displayedText(), line, font_, textColor_, alignment_, 1);
    }
    if (isFirstResponder()) {
        // The caret, so a snapshot shows which field has the focus and where typing goes.
        double x = r.minX() + std::min(r.width(), offsetOf(selection_.caret()));
        painter.drawLine({x + 1, line.minY()}, {x + 1, line.maxY()}, Color{0.0, 0.48, 1.0, 1}, 2);
    }
}

}  // namespace platform
