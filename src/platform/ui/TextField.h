#pragma once

#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextEditing.h"

namespace platform {

class TextField;

// A span of the text in bytes of UTF-8 (typed text goes in at the caret, in
// place of the selection, and deletions take whole characters).
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

enum class KeyboardType { Default, EmailAddress, NumberPad, PhonePad, URL };
enum class ReturnKeyType { Default, Done, Go, Next, Search, Send };
enum class AutocapitalizationType { None, Words, Sentences, AllCharacters };

// Every operation is optional; the "should" questions default to yes.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool shouldBeginEditing(TextField&) { return true; }
    virtual void didBeginEditing(TextField&) {}
    virtual void didEndEditing(TextField&) {}
    // Whether the characters in range may become replacement (a length cap,
    // a refused character). Returning false leaves the text as it was.
    virtual bool shouldChangeCharacters(TextField&, TextRange, const std::string& /*replacement*/) { return true; }
    virtual void didChange(TextField&) {}
    // The return key; the field does nothing more by itself.
    virtual bool shouldReturn(TextField&) { return true; }
    virtual bool shouldClear(TextField&) { return true; }
};

// One line of editable text with a placeholder. A tap makes it the first
// responder, which stands for the keyboard coming up (the keyboard
// notifications are posted); typed text arrives through insertText, at the
// caret. The desktop's editing keys move the caret and the selection, and
// cut, copy and paste. Secure fields draw a bullet per character and give
// nothing to copy.
class TextField : public Control {
public:
    enum class BorderStyle { None, Line, Bezel, RoundedRect };

    using Control::Control;

    const std::string& text() const { return text_; }
    // Replaces the text as code does: no delegate question, no change event;
    // the caret goes to the end.
    void setText(std::string text) {
        text_ = std::move(text);
        selection_.collapseTo(text_.size());
    }
    const TextSelection& selection() const { return selection_; }
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p) { placeholder_ = std::move(p); }
    Font font() const { return font_; }
    void setFont(Font f) { font_ = f; }
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; }
    Color placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(Color c) { placeholderColor_ = c; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    BorderStyle borderStyle() const { return border_; }
    void setBorderStyle(BorderStyle b) { border_ = b; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool s) { secure_ = s; }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType k) { keyboardType_ = k; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType r) { returnKeyType_ = r; }
    AutocapitalizationType autocapitalizationType() const { return autocap_; }
    void setAutocapitalizationType(AutocapitalizationType a) { autocap_ = a; }
    bool clearsOnBeginEditing() const { return clearsOnBegin_; }
    void setClearsOnBeginEditing(bool c) { clearsOnBegin_ = c; }
    // Views beside the text (a search icon, padding); always shown.
    const std::shared_ptr<View>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> v);

    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }

    bool isEditing() const { return isFirstResponder(); }
    // What is drawn: the text (bullets when secure) or, when empty, nothing
    // (the placeholder is drawn apart).
    std::string displayedText() const;
    // The area the text is drawn in, between the left and right views.
    Rect textRect() const;
    // The clear button's work: asks shouldClear, empties the text, sends the change.
    bool clear();

    // Typing: "\n" is the return key.
    void insertText(const std::string& utf8) override;
    void deleteBackward() override;
    bool performEditCommand(EditCommand command) override;
    std::optional<std::string> copySelection(bool cut) override;
    void paste(const std::string& utf8) override;
    bool canBecomeFirstResponder() const override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void endTracking(Point local) override;

    void layoutSubviews() override;
    std::string accessibilityText() const override { return text_.empty() ? placeholder_ : text_; }
    void draw(Painter& painter) const override;

    // Where the last character of utf8 starts (0 for an empty text).
    static std::size_t lastCharacterStart(const std::string& utf8);
    static std::size_t characterCount(const std::string& utf8);

private:
    bool replace(TextRange range, const std::string& replacement);
    TextRange selectedRange() const { return {selection_.start(), selection_.end() - selection_.start()}; }
    // Where the caret (or a selection's end) is drawn, from the text's left edge.
    double offsetOf(std::size_t byte) const;

    std::string text_;
    TextSelection selection_;
    std::string placeholder_;
    Font font_ = Font::system(17);
    Color textColor_ = Color::black();
    Color placeholderColor_ = Color::gray(0.7);
    TextAlignment alignment_ = TextAlignment::Left;
    BorderStyle border_ = BorderStyle::None;
    bool secure_ = false;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    AutocapitalizationType autocap_ = AutocapitalizationType::Sentences;
    bool clearsOnBegin_ = false;
    std::shared_ptr<View> leftView_, rightView_;
    std::weak_ptr<TextFieldDelegate> delegate_;
};

}  // namespace platform
