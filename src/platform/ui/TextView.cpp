/*
 * A scrolling, multi-line text view that can be editable, or read-only with tappable links. Every
 * edit, whether typed, deleted, cut or sent as a command, ends in replace. That method checks the
 * range, lets the delegate veto the change, applies it, moves the caret to the end of the inserted
 * text and grows the content size. Measuring, hit-testing links and placing the caret all lay the
 * text out at the view's width minus two kTextInset, so a point resolves to the character that is
 * drawn there.
 */
#include "platform/ui/TextView.h"

#include <algorithm>

#include "platform/ui/Keyboard.h"
#include "platform/ui/LinkDetector.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextLayout.h"

namespace platform {

namespace {

// The platform's link tint.
const Color kLinkColor{0, 122 / 255.0, 1, 1};

}  // namespace

TextView::TextView(Rect frame) : ScrollView(frame) {
    setBackgroundColor(Color::white());
    setAlwaysBounceVertical(false);
}

// Unlike replace, this asks the delegate nothing and does not report didChange; the caret goes to
// the end.
void TextView::setText(std::string text) {
    text_ = std::move(text);
    selection_.collapseTo(text_.size());
    updateContentSize();
}

void TextView::setFont(Font f) {
    font_ = f;
    updateContentSize();
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> d) {
    ScrollView::setDelegate(d);
    textDelegate_ = std::move(d);
}

// Content height is the text measured with unlimited lines, plus both insets. Example: bounds 320
// wide give a width of 304, and text measuring 50 tall gives content of 320×66. Empty text or no
// usable width gives a height of 16.
void TextView::updateContentSize() {
    double width = bounds().width() - 2 * kTextInset;
    double height = text_.empty() || width <= 0 ? 0 : measureText(text_, font_, width, 0).height;
    setContentSize({bounds().width(), height + 2 * kTextInset});
}

// Both the start and the end of the range must lie within the text. A delegate veto returns false
// with nothing changed. Example: "abc" with range {1,1} replaced by "XY" becomes "aXYc", with the
// caret at 3.
bool TextView::replace(TextRange range, const std::string& replacement) {
    if (range.location > text_.size() || range.location + range.length > text_.size()) return false;
    if (auto d = textDelegate(); d && !d->shouldChangeText(*this, range, replacement)) return false;
    text_.replace(range.location, range.length, replacement);
    selection_.collapseTo(range.location + replacement.size());
    updateContentSize();
    // Keep the end of the text, where typing happens, in sight.
    Point bottom = maximumContentOffset();
    // Only ever scrolls down, toward the end, and never pulls the view back up.
    if (bottom.y > contentOffset().y) setContentOffset({contentOffset().x, bottom.y});
    if (auto d = textDelegate()) d->didChange(*this);
    return true;
}

void TextView::insertText(const std::string& utf8) {
    if (!editable_) return;
    // Clamping first keeps the selected range within the text, so replace's bounds check accepts
    // it.
    selection_.clampTo(text_);
    replace(selectedRange(), utf8);
}

void TextView::paste(const std::string& utf8) { insertText(utf8); }

void TextView::deleteBackward() {
    if (!editable_ || text_.empty()) return;
    // textediting decides which bytes go. The change still goes through replace, so the delegate
    // can refuse it.
    textediting::deleteBackward(text_, selection_, [this](std::size_t location, std::size_t length,
                                                          const std::string& with) {
        return replace({location, length}, with);
    });
}

bool TextView::performEditCommand(EditCommand command) {
    if (!editable_) return false;
    return textediting::apply(command, text_, selection_, [this](std::size_t location, std::size_t length,
                                                                 const std::string& with) {
        return replace({location, length}, with);
    });
}

std::optional<std::string> TextView::copySelection(bool cut) {
    auto selected = textediting::selectedText(text_, selection_);
    // The selection is returned even when it cannot be removed, so cutting from read-only text
    // acts as a copy.
    if (selected && cut && editable_) replace(selectedRange(), "");
    return selected;
}

bool TextView::canBecomeFirstResponder() const {
    if (!editable_) return false;
    auto d = textDelegate();
    // The delegate's question takes a non-const view, so the const is cast away to ask it.
    return !d || d->shouldBeginEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder() {
    selection_.collapseTo(text_.size());
    Keyboard::postShow();
    if (auto d = textDelegate()) d->didBeginEditing(*this);
}

void TextView::didResignFirstResponder() {
    Keyboard::postHide();
    if (auto d = textDelegate()) d->didEndEditing(*this);
}

void TextView::touchesBegan(const Touch&) {}

void TextView::touchesEnded(const Touch& touch) {
    const Point at = touch.locationIn(this);
    // A lift outside the view's bounds does nothing. A lift on a link goes to the handler instead
    // of starting editing.
    if (!bounds().contains(at)) return;
    if (const std::string address = linkAt(at); !address.empty()) {
        if (linkHandler_) linkHandler_(address);
        return;
    }
    if (!isFirstResponder()) becomeFirstResponder();
}

std::vector<DetectedLink> TextView::links() const {
    // Links are detected anew from the whole text on each call. An editable view shows none.
    if (editable_ || !detectsLinks_) return {};
    return detectLinks(text_);
}

std::string TextView::linkAt(Point point) const {
    const auto shown = links();
    if (shown.empty()) return {};
    const double width = bounds().width() - 2 * kTextInset;
    if (width <= 0) return {};
    // The point is shifted by the inset into the layout's own coordinates. The width is the one
    // used for drawing, so the index matches what is shown.
    const auto index = textlayout::characterIndexAt(text_, font_, width, {point.x - kTextInset, point.y - kTextInset});
    if (!index) return {};
    for (const auto& link : shown)
        if (*index >= link.range.location && *index < link.range.location + link.range.length) return link.address;
    return {};
}

std::shared_ptr<View> TextView::hitTest(Point p) {
    auto hit = ScrollView::hitTest(p);
    // Beside its links a read-only text view takes no touches.
    if (hit.get() == this && !editable_ && detectsLinks_ && linkAt(p).empty()) return nullptr;
    return hit;
}

void TextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // Bounds may have changed width, and that changes how the text wraps and how tall it is.
    updateContentSize();
}

void TextView::draw(Painter& painter) const {
    View::draw(painter);
    const double width = bounds().width() - 2 * kTextInset;
    // The caret is drawn before the empty-text return, so an empty view being edited still shows
    // it.
    if (isFirstResponder() && width > 0) {
        // The caret, so a snapshot shows where typing goes.
        Rect caret = textlayout::caretRect(text_, font_, width, std::min(selection_.caret(), text_.size()));
        painter.fillRect(Rect(kTextInset + caret.minX(), kTextInset + caret.minY(), 2, caret.height()),
                         Color{0.0, 0.48, 1.0, 1});
    }
    if (text_.empty()) return;
    Size c = contentSize();
    Rect r(kTextInset, kTextInset, width, std::max(0.0, c.height - 2 * kTextInset));
    const auto shown = links();
    if (shown.empty()) {
        // Drawn with unlimited lines into the content's height minus the insets, the same box that
        // updateContentSize measured.
        painter.drawText(text_, r, font_, textColor_, alignment_, 0);
        return;
    }
    std::vector<Painter::ByteSpan> spans;
    // Link ranges pass to the painter as byte spans of text_, drawn in kLinkColor.
    for (const auto& link : shown) spans.emplace_back(link.range.location, link.range.length);
    painter.drawTextWithLinks(text_, r, font_, textColor_, spans, kLinkColor, alignment_, 0);
}

}  // namespace platform
