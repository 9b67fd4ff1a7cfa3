/*
 * Tests a driver that finds views in a window by tag, text or class, and taps or types into them
 * only as a person could: the view must be visible, on screen, uncovered and able to take the
 * touch. Tappable counts its touches and offers its title as accessibility text. Field takes the
 * focus on a touch and edits its own text. A failed action returns a result that tests as false
 * and carries an error message, which the tests search for the reason.
 */
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

// A tappable view with a title that counts its taps.
class Tappable : public View {
public:
    Tappable(Rect frame, std::string title) : View(frame), title_(std::move(title)) {}
    // findByText and tapText match against this title.
    std::string accessibilityText() const override { return title_; }
    void touchesEnded(const Touch&) override { ++taps; }
    int taps = 0;

private:
    std::string title_;
};

// The smallest text input: focus on tap, text appended.
class Field : public View {
public:
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
    // A touch gives the field the focus, which typing relies on.
    void touchesEnded(const Touch&) override { becomeFirstResponder(); }
    void insertText(const std::string& s) override { text += s; }
    void deleteBackward() override {
        if (!text.empty()) text.pop_back();
    }
    std::string text;
};

class TestDriverTest : public testsupport::PlatformTest {
protected:
    std::shared_ptr<Window> window = std::make_shared<Window>();
    // Members are initialised in declaration order, so window must stay above driver for the
    // driver to receive it.
    TestDriver driver{window};
    std::shared_ptr<Tappable> ok = std::make_shared<Tappable>(Rect(10, 10, 100, 40), "OK");
    std::shared_ptr<Tappable> cancel = std::make_shared<Tappable>(Rect(10, 100, 100, 40), "Cancel");
    void SetUp() override {
        PlatformTest::SetUp();
        window->addSubview(ok);
        window->addSubview(cancel);
        ok->setTag(7);
    }
};

}  // namespace

TEST_F(TestDriverTest, FindsVisibleViewsByTagTextAndClass) {
    EXPECT_EQ(driver.findByTag(7), ok);
    EXPECT_EQ(driver.findByText("Cancel"), cancel);
    EXPECT_EQ(driver.findContainingText("anc"), cancel);
    // cancel was added after ok, so it is front-most and comes first.
    EXPECT_EQ(driver.findByClass<Tappable>(0), cancel);  // front-most first
    EXPECT_EQ(driver.findByClass<Tappable>(1), ok);
    EXPECT_EQ(driver.findByClass<Field>(), nullptr);
    cancel->setHidden(true);
    EXPECT_EQ(driver.findByText("Cancel"), nullptr);
    // The view is moved out of the window's bounds, so its tag no longer finds it.
    ok->setFrame(Rect(400, 10, 100, 40));  // off the screen
    EXPECT_EQ(driver.findByTag(7), nullptr);
}

TEST_F(TestDriverTest, TapsReachOnlyWhatAPersonCouldTouch) {
    EXPECT_TRUE(driver.tapText("OK"));
    EXPECT_EQ(ok->taps, 1);

    // A plain View over 0..60 covers ok (10..50) and takes the touch. The tap fails with an error
    // that says covered.
    auto cover = std::make_shared<View>(Rect(0, 0, 320, 60));
    window->addSubview(cover);
    auto covered = driver.tap(ok);
    EXPECT_FALSE(covered);
    EXPECT_NE(covered.error.find("covered"), std::string::npos) << covered.error;
    EXPECT_EQ(ok->taps, 1);

    cover->setUserInteractionEnabled(false);  // touches fall through it
    EXPECT_TRUE(driver.tap(ok));
    EXPECT_EQ(ok->taps, 2);

    cancel->setHidden(true);
    auto hidden = driver.tap(cancel);
    EXPECT_FALSE(hidden);
    EXPECT_NE(hidden.error.find("hidden"), std::string::npos) << hidden.error;
    EXPECT_FALSE(driver.tapText("Nowhere"));
    // A view that was never added to the window cannot be tapped.
    EXPECT_FALSE(driver.tap(std::make_shared<Tappable>(Rect(0, 0, 10, 10), "loose")));

    // Words in a label that takes no touches: the tap reaches what holds them.
    auto row = std::make_shared<Tappable>(Rect(0, 300, 320, 44), "");
    auto words = std::make_shared<Label>(Rect(10, 5, 200, 30), "Top songs");
    row->addSubview(words);
    window->addSubview(row);
    // Tapping the label itself fails, but tapText finds the words and taps the row that holds
    // them.
    EXPECT_FALSE(driver.tap(words));
    EXPECT_TRUE(driver.tapText("Top songs"));
    EXPECT_EQ(row->taps, 1);
}

TEST_F(TestDriverTest, TypesIntoTheFocusedField) {
    auto field = std::make_shared<Field>(Rect(10, 200, 200, 30));
    auto other = std::make_shared<Field>(Rect(10, 300, 200, 30));
    window->addSubview(field);
    window->addSubview(other);
    EXPECT_FALSE(driver.typeText("x"));  // nothing has the focus yet
    // The driver focuses the field before typing, so firstResponder becomes the field.
    ASSERT_TRUE(driver.typeText(field, "你好 there"));
    EXPECT_EQ(window->firstResponder(), field);
    // Five deletes remove the five bytes of "there", which leaves "你好 ".
    EXPECT_TRUE(driver.deleteBackward(5));
    EXPECT_EQ(field->text, "你好 ");
    ASSERT_TRUE(driver.typeText(other, "b"));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(other->text, "b");
    // ok cannot become first responder, so typing into it fails.
    EXPECT_FALSE(driver.typeText(ok, "no"));
    other->removeFromSuperview();
    // Removing the focused view leaves the window with no first responder.
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_FALSE(driver.snapshot(dataRoot / "x.png"));  // no renderer given
}

TEST_F(TestDriverTest, TappingTextPrefersTheControlOverALabelSayingTheSame) {
    // A screen titled like its own button: the title is front-most, the button is what a finger goes for.
    auto button = std::make_shared<Button>(Rect(10, 300, 120, 40));
    button->setTitle("Sign in");
    int presses = 0;
    button->addAction(ControlEvent::TouchUpInside, [&](const std::shared_ptr<Control>&) { ++presses; });
    window->addSubview(button);
    window->addSubview(std::make_shared<Label>(Rect(100, 200, 120, 30), "Sign in"));
    // The button is chosen over the label with the same text, and it receives TouchUpInside.
    EXPECT_TRUE(driver.tapText("Sign in"));
    EXPECT_EQ(presses, 1);
}

TEST_F(TestDriverTest, TappingASegmentsTitleSelectsThatSegment) {
    auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"Notices", "Letters"},
                                                       Rect(20, 200, 200, 30));
    segments->setSelectedSegmentIndex(0);
    window->addSubview(segments);
    // A segment's title finds that segment, and tapping the title selects it.
    EXPECT_TRUE(driver.tapText("Letters"));
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    EXPECT_TRUE(driver.tapText("Notices"));
    EXPECT_EQ(segments->selectedSegmentIndex(), 0);

    auto cover = std::make_shared<View>(Rect(0, 190, 320, 60));
    window->addSubview(cover);
    auto covered = driver.tapText("Letters");
    EXPECT_FALSE(covered);
    // Covering the control makes a tap by title fail too, and the selection stays at 0.
    EXPECT_NE(covered.error.find("covered"), std::string::npos) << covered.error;
    EXPECT_EQ(segments->selectedSegmentIndex(), 0);
}
