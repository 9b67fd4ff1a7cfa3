#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace platform {

class TextView;

// Every operation is optional; the "should" questions default to yes.
class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool shouldBeginEditing(TextView&) { return true; }
    virtual void didBeginEditing(TextView&) {}
    virtual void didEndEditing(TextView&) {}
    // Also asked for the return key, whose text is "\n" (a screen that sends
    // on return answers no and acts).
    virtual bool shouldChangeText(TextView&, TextRange, const std::string& /*replacement*/) { return true; }
    virtual void didChange(TextView&) {}
};

struct DetectedLink;

// Several lines of editable (or read-only) text that scrolls when it is
// taller than the view. A tap makes an editable text view the first
// responder; typed text arrives through insertText, at the caret. The
// desktop's editing keys move the caret and the selection, and cut, copy and
// paste.
class TextView : public ScrollView {
public:
    static constexpr double kTextInset = 8;
    explicit TextView(Rect frame = {});

    const std::string& text() const { return text_; }
    void setText(std::string text);
    Font font() const { return font_; }
    void setFont(Font f);
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    bool isEditable() const { return editable_; }
    void setEditable(bool e) { editable_ = e; }
    // A text view that is not editable and detects links shows the web
    // addresses in its text as links; a tap on one hands its address to the
    // link handler, and a tap beside the links passes through to the views
    // below (a table row), as if the text view were not there.
    bool detectsLinks() const { return detectsLinks_; }
    void setDetectsLinks(bool detects) { detectsLinks_ = detects; }
    void setLinkHandler(std::function<void(const std::string& address)> handler) { linkHandler_ = std::move(handler); }
    // The links shown now (none while editable or not detecting).
    std::vector<DetectedLink> links() const;
    // The address of the link drawn at a point of the view, or "".
    std::string linkAt(Point point) const;
    bool isSecureTextEntry() const { return false; }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType k) { keyboardType_ = k; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType r) { returnKeyType_ = r; }

    std::shared_ptr<TextViewDelegate> textDelegate() const { return textDelegate_.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<TextViewDelegate> d);

    bool isEditing() const { return isFirstResponder(); }
    const TextSelection& selection() const { return selection_; }

    void insertText(const std::string& utf8) override;
    void deleteBackward() override;
    bool performEditCommand(EditCommand command) override;
    std::optional<std::string> copySelection(bool cut) override;
    void paste(const std::string& utf8) override;
    bool canBecomeFirstResponder() const override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void touchesBegan(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    bool handlesOwnTaps() const override { return true; }
    std::shared_ptr<View> hitTest(Point p) override;

    void layoutSubviews() override;
    std::string accessibilityText() const override { return text_; }
    void draw(Painter& painter) const override;

private:
    bool replace(TextRange range, const std::string& replacement);
    TextRange selectedRange() const { return {selection_.start(), selection_.end() - selection_.start()}; }
    void updateContentSize();

    std::string text_;
    TextSelection selection_;
    Font font_ = Font::system(12);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    bool editable_ = true;
    bool detectsLinks_ = false;
    std::function<void(const std::string&)> linkHandler_;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    std::weak_ptr<TextViewDelegate> textDelegate_;
};

}  // namespace platform
