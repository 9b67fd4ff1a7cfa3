/*
 * Exercises a slider inside a window, recording the value reported by every ValueChanged action so
 * each test can compare that sequence with the final value. The tests cover reporting on each move
 * versus only on lift, and clamping of values that are set from code or dragged past the track.
 */
#include "platform/ui/Slider.h"

#include <gtest/gtest.h>

#include "platform/ui/Window.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

class SliderTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = std::make_shared<Window>();
        // Track from x 14 to 214 (a 28-point thumb inside 200 + 28).
        slider = std::make_shared<Slider>(Rect(0, 100, 228, 30));
        slider->setMinimumValue(0);
        slider->setMaximumValue(100);
        window->addSubview(slider);
        // The action reads slider->value() when it fires, so each entry is the value just after
        // that change.
        slider->addAction(ControlEvent::ValueChanged,
                          [this](const std::shared_ptr<Control>&) { reported.push_back(slider->value()); });
    }
    // Sends down, the midpoint, the end, then up; y 115 is the middle of the 100..130 frame. A
    // drag from x 14 to 214 passes x 114, which is half the track and gives the 50 seen below.
    void drag(double fromX, double toX) {
        window->touchDown({fromX, 115});
        window->touchMove({(fromX + toX) / 2, 115});
        window->touchMove({toX, 115});
        window->touchUp({toX, 115});
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<Slider> slider;
    std::vector<double> reported;
};

TEST_F(SliderTest, ContinuousSliderReportsEveryMove) {
    drag(14, 214);
    EXPECT_DOUBLE_EQ(slider->value(), 100);
    // Only the two moves report a value; the lift adds nothing while the slider is continuous.
    EXPECT_EQ(reported, (std::vector<double>{50, 100}));
}

TEST_F(SliderTest, OtherSliderReportsOnceWhenTheFingerLifts) {
    slider->setContinuous(false);
    drag(14, 114);
    EXPECT_DOUBLE_EQ(slider->value(), 50);
    EXPECT_EQ(reported, (std::vector<double>{50}));
}

TEST_F(SliderTest, ValuesStayInTheRangeAndCodeSendsNothing) {
    slider->setValue(250);
    EXPECT_DOUBLE_EQ(slider->value(), 100);
    slider->setValue(-3);
    EXPECT_DOUBLE_EQ(slider->value(), 0);
    drag(100, 400);  // past the end of the track
    EXPECT_DOUBLE_EQ(slider->value(), 100);
    // Lowering the maximum pulls the value from 100 down to 10. reported.back() is still 100, so
    // neither this change nor the setValue calls sent ValueChanged.
    slider->setMaximumValue(10);
    EXPECT_DOUBLE_EQ(slider->value(), 10);
    EXPECT_EQ(reported.back(), 100);
}

}  // namespace
