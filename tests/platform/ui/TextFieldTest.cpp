/*
 * Tests a TextField placed in a window and wired to a CappingDelegate, driven both by simulated
 * taps and by direct insertText/deleteBackward calls. The delegate refuses digits, caps the text
 * at a number of characters, and counts each callback, so the tests can check which edits reached
 * it and which callbacks fired. Return goes to shouldReturn rather than into the text, and the
 * keyboard show and hide notifications follow focus. A last test shows that a TextView treats a
 * newline as ordinary text that its delegate may refuse.
 */
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "FingerTouches.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

// Caps the text at maxCharacters and refuses digits; records what it is told.
struct CappingDelegate : TextFieldDelegate {
    // The cap is counted with TextField::characterCount rather than in bytes, which is why the
    // multi-byte step in the first test counts as a single character; 5 is the limit the step
    // table is built around.
    std::size_t maxCharacters = 5;
    bool allowBegin = true;
    // Each counter is incremented by the matching callback, and the tests compare these counts
    // with the number of edits or focus changes they made.
    int changes = 0, returns = 0, began = 0, ended = 0;
    bool shouldBeginEditing(TextField&) override { return allowBegin; }
    void didBeginEditing(TextField&) override { ++began; }
    void didEndEditing(TextField&) override { ++ended; }
    // The digit check comes first, so "1" is refused whatever the length. The candidate text is
    // then built by applying the replacement to the current text at range. For example, "abcde"
    // plus "f" gives 6 characters, more than 5, so it is refused. A backspace has an empty
    // replacement, which contains no digit and only shortens the text.
    bool shouldChangeCharacters(TextField& field, TextRange range, const std::string& replacement) override {
        for (char c : replacement)
            if (c >= '0' && c <= '9') return false;
        std::string next = field.text();
        next.replace(range.location, range.length, replacement);
        return TextField::characterCount(next) <= maxCharacters;
    }
    void didChange(TextField&) override { ++changes; }
    // The delegate resigns focus itself, which is how the return test sees editing end and the
    // keyboard hide; returning false goes with the newline not being inserted.
    bool shouldReturn(TextField& field) override {
        ++returns;
        field.resignFirstResponder();
        return false;
    }
};

class TextFieldTest : public testsupport::PlatformTest {
protected:
    // The base SetUp runs first. The field's frame spans (10,100) to (310,140) in the window, so
    // taps at (50,120) land on it. The field must be in the window for those taps to reach it.
    void SetUp() override {
        PlatformTest::SetUp();
        window = std::make_shared<Window>();
        field = std::make_shared<TextField>(Rect(10, 100, 300, 40));
        // While the field is empty its accessibility text is this placeholder; once text is typed,
        // it reports the text instead (see the end of the first test).
        field->setPlaceholder("label_enter_email");
        delegate = std::make_shared<CappingDelegate>();
        field->setDelegate(delegate);
        window->addSubview(field);
    }
    void tap(Point p) { fingertouches::tap(*window, p); }
    std::shared_ptr<Window> window;
    std::shared_ptr<TextField> field;
    std::shared_ptr<CappingDelegate> delegate;
};

TEST_F(TextFieldTest, TapFocusesAndTypedTextPassesTheDelegate) {
    EXPECT_EQ(field->accessibilityText(), "label_enter_email");
    tap({50, 120});
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_EQ(delegate->began, 1);
    struct Step {
        const char* typed;
        bool backspace;
        const char* expect;
    };
    // Each step either types or backspaces, then expects the whole text. Digits and edits past the
    // 5-character cap are refused and leave the text unchanged.
    const Step steps[] = {
        {"ab", false, "ab"},
        {"1", false, "ab"},       // refused character
        {"cde", false, "abcde"},  // exactly at the cap
        {"f", false, "abcde"},    // over the cap
        {"", true, "abcd"},
        {"\xE4\xBD\xA0", false, "abcd\xE4\xBD\xA0"},  // one Chinese character counts as one
        {"", true, "abcd"},                            // and goes in one backspace
    };
    for (const auto& s : steps) {
        if (s.backspace) field->deleteBackward();
        else field->insertText(s.typed);
        EXPECT_EQ(field->text(), s.expect) << (s.backspace ? "<backspace>" : s.typed);
    }
    // The 7 steps include two refusals ("1" and "f"), which leaves 5 changes, the multi-byte
    // insertion and both backspaces among them.
    EXPECT_EQ(delegate->changes, 5);  // the two refusals changed nothing
    EXPECT_EQ(field->accessibilityText(), "abcd");
}

// Focusing the field shows the keyboard once. The delegate's resign in shouldReturn hides it once,
// and the hide notification carries "frameEnd" in its userInfo.
TEST_F(TextFieldTest, ReturnAsksTheDelegateAndInsertsNothing) {
    int shows = 0, hides = 0;
    auto showToken = NotificationCenter::defaultCenter().addObserver(Keyboard::kWillShowNotification,
                                                                     [&](const Notification&) { ++shows; });
    auto hideToken = NotificationCenter::defaultCenter().addObserver(Keyboard::kWillHideNotification,
                                                                     [&](const Notification& n) {
                                                                         ++hides;
                                                                         EXPECT_TRUE(n.userInfo.contains("frameEnd"));
                                                                     });
    field->becomeFirstResponder();
    field->insertText("ok");
    // The newline is routed to shouldReturn, so the text stays "ok" and returns becomes 1.
    field->insertText("\n");
    EXPECT_EQ(field->text(), "ok");
    EXPECT_EQ(delegate->returns, 1);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(delegate->ended, 1);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(hides, 1);
}

// A delegate refusal is re-enabled before the second tap, so only setEnabled(false) can be what
// keeps focus away the second time.
TEST_F(TextFieldTest, DelegateCanRefuseTheFocusAndDisabledFieldsTakeNone) {
    delegate->allowBegin = false;
    tap({50, 120});
    EXPECT_FALSE(field->isFirstResponder());
    delegate->allowBegin = true;
    field->setEnabled(false);
    tap({50, 120});
    EXPECT_FALSE(field->isFirstResponder());
}

// Setting text from code skips shouldChangeCharacters and didChange, so changes stays 0.
// displayedText masks the text with bullets while text() returns it unchanged.
TEST_F(TextFieldTest, SecureEntryShowsBulletsAndCodeSetsTextWithoutAsking) {
    field->setSecureTextEntry(true);
    field->setText("p\xC3\xA4ss");  // set from code: no delegate question
    EXPECT_EQ(field->text(), "p\xC3\xA4ss");
    EXPECT_EQ(field->displayedText(), "\u2022\u2022\u2022\u2022");
    EXPECT_EQ(delegate->changes, 0);
}

// Unlike TextField, a TextView passes "\n" to shouldChangeText like any other text; refusing it
// here counts a send and leaves "hello".
TEST(TextViewTest, ReturnIsTextThatTheDelegateMayRefuse) {
    struct SendOnReturn : TextViewDelegate {
        int sends = 0;
        bool shouldChangeText(TextView&, TextRange, const std::string& replacement) override {
            if (replacement != "\n") return true;
            ++sends;
            return false;
        }
    };
    auto view = std::make_shared<TextView>(Rect(0, 0, 200, 100));
    auto delegate = std::make_shared<SendOnReturn>();
    view->setDelegate(delegate);
    view->insertText("hello");
    view->insertText("\n");
    EXPECT_EQ(view->text(), "hello");
    EXPECT_EQ(delegate->sends, 1);
    // An empty weak_ptr removes the delegate, so "\nworld" is inserted without being asked; after
    // setEditable(false), even an ungated insert changes nothing.
    view->setDelegate(std::weak_ptr<TextViewDelegate>());
    view->insertText("\nworld");
    EXPECT_EQ(view->text(), "hello\nworld");
    view->setEditable(false);
    view->insertText("!");
    EXPECT_EQ(view->text(), "hello\nworld");
}

}  // namespace
