/*
 * Drives a switch, a segmented control and a page control with taps through a window, counting
 * their ValueChanged actions. Each test checks that a user touch that changes the state sends the
 * event, while setters called from code, disabled controls and touches that change nothing do not.
 * Taps go through the shared fingertouches helper.
 */
#include "platform/ui/Switch.h"

#include <gtest/gtest.h>

#include "platform/ui/PageControl.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Window.h"
#include "FingerTouches.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

class SwitchTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = std::make_shared<Window>();
    }
    void tap(Point p) { fingertouches::tap(*window, p); }
    std::shared_ptr<Window> window;
};

TEST_F(SwitchTest, TapFlipsAndSendsValueChangedButCodeDoesNot) {
    // The 999 x 999 size is ignored: the frame takes Switch::kSize whatever size it is given.
    auto toggle = std::make_shared<Switch>(Rect(100, 100, 999, 999));
    EXPECT_EQ(toggle->frame().size, Switch::kSize);
    window->addSubview(toggle);
    std::vector<bool> seen;
    toggle->addAction(ControlEvent::ValueChanged, [&](const std::shared_ptr<Control>& sender) {
        seen.push_back(std::static_pointer_cast<Switch>(sender)->isOn());
    });
    // Two taps turn the switch on and then off. The setOn(true) from code then sends nothing,
    // which is why seen holds only two values.
    tap({120, 115});
    tap({120, 115});
    toggle->setOn(true);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_TRUE(toggle->isOn());
    // Lifted outside: no flip.
    window->touchDown({120, 115});
    window->touchUp({300, 300});
    EXPECT_TRUE(toggle->isOn());
    toggle->setEnabled(false);
    tap({120, 115});
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SwitchTest, SegmentedControlSendsOnlyWhenTheSelectionChanges) {
    auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"Songs", "Artists", "Tasks"},
                                                       Rect(10, 10, 300, 30));
    window->addSubview(segments);
    int changes = 0;
    segments->addAction(ControlEvent::ValueChanged, [&](const std::shared_ptr<Control>&) { ++changes; });
    EXPECT_EQ(segments->selectedSegmentIndex(), SegmentedControl::kNoSegment);
    // Three titles across 300 points give each segment 100 points. x 250 is 240 into the control,
    // so it falls in segment 2.
    tap({250, 25});
    EXPECT_EQ(segments->selectedSegmentIndex(), 2);
    // Tapping the segment that is already selected sends nothing, so the count stays at one
    // change.
    tap({250, 25});
    EXPECT_EQ(changes, 1);
    // Only segment 0 is disabled. The tap at x 20 lands in it, and the selection stays at 2.
    segments->setEnabled(false, 0);
    tap({20, 25});
    EXPECT_EQ(segments->selectedSegmentIndex(), 2);
    EXPECT_EQ(segments->titleForSegment(1), "Artists");
}

TEST_F(SwitchTest, PageControlStepsTowardsTheTappedSide) {
    auto dots = std::make_shared<PageControl>(Rect(0, 0, 320, 37));
    dots->setNumberOfPages(4);
    window->addSubview(dots);
    int changes = 0;
    dots->addAction(ControlEvent::ValueChanged, [&](const std::shared_ptr<Control>&) { ++changes; });
    // x 300 is right of the middle of the 320-wide control, so each tap steps forward one page: 0
    // to 1, then 1 to 2. The tap at x 10 steps back to 1, making three changes in all.
    tap({300, 18});
    tap({300, 18});
    EXPECT_EQ(dots->currentPage(), 2);
    tap({10, 18});
    EXPECT_EQ(dots->currentPage(), 1);
    EXPECT_EQ(changes, 3);
    // A page past the end is held to the last of the four pages, index 3.
    dots->setCurrentPage(9);
    EXPECT_EQ(dots->currentPage(), 3);
}

}  // namespace
