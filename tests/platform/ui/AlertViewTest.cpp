/*
 * Checks how alerts and action sheets number their buttons and report taps. A Recorder acts as the
 * delegate for both, logging each click as a tag and index pair and each dismissal by index. Taps
 * are simulated by laying out the window and sending a touch down and up at the button's centre.
 * The tests also check that the window keeps a shown alert alive, and that the delegate is held
 * weakly while the onClick block is still called.
 */
#include "platform/ui/AlertView.h"

#include <gtest/gtest.h>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

struct Recorder : AlertViewDelegate, ActionSheetDelegate {
    std::vector<std::pair<int, int>> clicks;  // tag, index
    std::vector<int> dismissed;
    void clickedButtonAtIndex(AlertView& a, int i) override { clicks.push_back({a.tag(), i}); }
    void didDismiss(AlertView&, int i) override { dismissed.push_back(i); }
    void clickedButtonAtIndex(ActionSheet& s, int i) override { clicks.push_back({s.tag(), i}); }
};

class AlertViewTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        recorder = std::make_shared<Recorder>();
    }
    // Layout runs first so the button's frame is current; converting its bounds to nullptr gives
    // the point that the window's touch methods take.
    void tapButton(const std::shared_ptr<Button>& b) {
        window->layoutTree();
        Point p = b->convertRectTo(b->bounds(), nullptr).center();
        window->touchDown(p);
        window->touchUp(p);
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(AlertViewTest, ButtonIndicesReachTheDelegateWithTheTag) {
    struct Case {
        std::optional<std::string> cancel;
        std::vector<std::string> others;
        std::string tapped;
        int index;
    };
    // A cancel button takes index 0 and the others follow from 1. Without one, the others start at
    // 0, so Delete is 2 in the third case and Retry is 0 in the last.
    const Case cases[] = {
        {"Cancel", {"OK"}, "Cancel", 0},
        {"Cancel", {"OK"}, "OK", 1},
        {"Cancel", {"Retry", "Delete"}, "Delete", 2},
        {std::nullopt, {"Retry", "Delete"}, "Retry", 0},
    };
    int tag = 10;
    for (const auto& c : cases) {
        auto alert = std::make_shared<AlertView>("Title", "Message", recorder, c.cancel, c.others);
        // Each alert gets a fresh tag, 11 to 14, so each click can be matched to its own alert.
        alert->setTag(++tag);
        ASSERT_TRUE(alert->show());
        EXPECT_EQ(alert->cancelButtonIndex(), c.cancel ? 0 : -1);
        std::shared_ptr<Button> target;
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            if (alert->buttonTitleAtIndex(i) == c.tapped) target = alert->buttonAtIndex(i);
        ASSERT_TRUE(target);
        std::weak_ptr<AlertView> weak = alert;
        alert.reset();  // the window keeps a shown alert
        ASSERT_FALSE(weak.expired());
        tapButton(target);
        ASSERT_FALSE(recorder->clicks.empty());
        EXPECT_EQ(recorder->clicks.back(), (std::pair<int, int>{tag, c.index})) << c.tapped;
        EXPECT_FALSE(target->window()) << "the alert left the window";
    }
    // Dismissals are reported later on the run loop's clock; after half a second, all four alerts
    // must have reported.
    advance(0.5);
    EXPECT_EQ(recorder->dismissed.size(), 4u);
}

TEST_F(AlertViewTest, ActionSheetNumbersDestructiveFirstAndCancelLast) {
    // With a destructive button, a cancel button and two others, the sheet numbers them Delete 0,
    // the two others 1 and 2, and Cancel 3.
    auto sheet = std::make_shared<ActionSheet>("Share", recorder, "Cancel", "Delete",
                                               std::vector<std::string>{"Weibo", "Mail"});
    sheet->setTag(7);
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "Mail");
    ASSERT_TRUE(sheet->showInView(window));
    tapButton(sheet->buttonAtIndex(2));
    ASSERT_EQ(recorder->clicks.size(), 1u);
    EXPECT_EQ(recorder->clicks[0], (std::pair<int, int>{7, 2}));
    EXPECT_FALSE(sheet->isVisible());

    // A tap on the dimmed area above the panel is the cancel button.
    ASSERT_TRUE(sheet->showInView(window));
    window->touchDown({160, 50});
    window->touchUp({160, 50});
    // The cancel index, 3, is what the delegate receives for the tap outside the panel.
    ASSERT_EQ(recorder->clicks.size(), 2u);
    EXPECT_EQ(recorder->clicks[1], (std::pair<int, int>{7, 3}));
}

TEST_F(AlertViewTest, DelegateIsHeldWeakly) {
    // recorder is the fixture's only strong reference, so resetting it frees the Recorder, which
    // shows the alert did not keep it alive.
    auto alert = std::make_shared<AlertView>("T", "", recorder, "OK");
    std::weak_ptr<Recorder> weak = recorder;
    recorder.reset();
    EXPECT_TRUE(weak.expired());
    int blockClicks = 0;
    alert->onClick = [&](AlertView&, int i) { blockClicks += i + 1; };
    ASSERT_TRUE(alert->show());
    tapButton(alert->buttonAtIndex(0));
    // onClick received index 0, so blockClicks is 0 + 1.
    EXPECT_EQ(blockClicks, 1);
}

}  // namespace
