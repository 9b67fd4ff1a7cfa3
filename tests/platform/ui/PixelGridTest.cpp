// The driver's look at what rests: every view that came to rest lies on the
// device's pixel grid, and the one that brought a fraction in is named once
// (not every view it holds); what still moves or turns is left alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/PixelGrid.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

// Gives each test a white key window; add() attaches half-grey views to it or to a given parent.
class PixelGridTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = std::make_shared<Window>();
        window->setBackgroundColor(Color::white());
        window->makeKeyAndVisible();
    }
    std::shared_ptr<View> add(Rect frame, const std::shared_ptr<View>& parent = nullptr) {
        auto view = std::make_shared<View>(frame);
        view->setBackgroundColor(Color::gray(0.5));
        (parent ? parent : std::static_pointer_cast<View>(window))->addSubview(view);
        return view;
    }
    std::shared_ptr<Window> window;
};

}  // namespace

TEST_F(PixelGridTest, QuartersAreOffTheGridAndHalvesAreOn) {
    add(Rect(10, 20.5, 300, 0.5));   // a hairline on a device row
    add(Rect(10.5, 40, 99.5, 20));   // halves are whole device pixels
    // At scale 2, 20.5 and 0.5 become 41 and 1 device pixels, so both views lie on the grid.
    auto report = checkPixelGrid(*window, 2);
    EXPECT_EQ(report.checked, 2);
    EXPECT_TRUE(report.off.empty());

    auto off = add(Rect(10, 60.25, 300, 0.5));
    report = checkPixelGrid(*window, 2);
    ASSERT_EQ(report.off.size(), 1u);
    EXPECT_NE(report.off[0].view.find("60.25"), std::string::npos) << report.off[0].view;
    // The view is named by its frame in points, the fault in device pixels: 60.25 x 2 is 120.5.
    EXPECT_NE(report.off[0].what.find("120.5"), std::string::npos) << report.off[0].what;

    off->setFrame(Rect(10, 60, 300, 0.3));
    report = checkPixelGrid(*window, 2);
    // 0.3 points is 0.6 device pixels, so the bottom edge falls at 120.6 though the top is whole.
    ASSERT_EQ(report.off.size(), 1u) << "a fill whose lower edge falls between two rows";
    EXPECT_NE(report.off[0].what.find("filled edges"), std::string::npos);
}

TEST_F(PixelGridTest, AContentOffsetOffTheGridIsNamedOnceNotForEveryRowItHolds) {
    auto list = std::make_shared<ScrollView>(Rect(0, 64, 320, 400));
    list->setContentSize({320, 2000});
    window->addSubview(list);
    // The rows sit at 43.5, 87.5 and so on, whole device pixels; the 10.25 offset shifts all of
    // them by 20.5, yet only the scroll view is named.
    for (int row = 0; row < 10; ++row) add(Rect(0, row * 44.0 + 43.5, 320, 0.5), list);
    list->setContentOffset({0, 10.25}, false);
    auto report = checkPixelGrid(*window, 2);
    ASSERT_EQ(report.off.size(), 1u);
    EXPECT_NE(report.off[0].view.find("ScrollView"), std::string::npos) << report.off[0].view;
    EXPECT_NE(report.off[0].what.find("content offset"), std::string::npos) << report.off[0].what;
    EXPECT_GE(report.checked, 11);

    // A row that brings a fraction of its own under it is named too.
    add(Rect(0, 300.125, 320, 0.5), list);
    // 300.125 x 2 is 600.25, off the grid by itself, so it adds a second finding.
    EXPECT_EQ(checkPixelGrid(*window, 2).off.size(), 2u);
}

TEST_F(PixelGridTest, WhatMovesTurnsOrHidesIsNotAtRest) {
    auto moving = add(Rect(0, 0, 100, 100));
    View::animate(1, 0, AnimationCurve::Linear, [&] { moving->setFrame(Rect(0, 100.25, 100, 100)); });
    auto turning = add(Rect(200, 200, 43, 43));
    auto spin = Animation::basic("transform.rotation.z");
    spin->toValue = 6.283;
    spin->duration = 1;
    spin->repeatCount = Animation::kForever;
    turning->addAnimation(spin, "spin");
    auto hidden = add(Rect(0.25, 300, 10, 10));
    hidden->setHidden(true);
    add(Rect(500.25, 300, 10, 10));  // off the screen
    // At 0.3 s the move and the endless spin still run, and the hidden and off-screen views are
    // skipped, so nothing is reported.
    advance(0.3);
    auto report = checkPixelGrid(*window, 2);
    EXPECT_TRUE(report.off.empty()) << report.off.front().view;

    TestDriver driver(window);
    // Past one second the move rests at 100.25 and the driver's rest check fails that step.
    auto rest = driver.advance(1);
    ASSERT_FALSE(rest) << "the moved view came to rest off the grid";
    EXPECT_NE(rest.error.find("100.25"), std::string::npos) << rest.error;
    EXPECT_EQ(driver.restFindings().size(), 1u);
    EXPECT_EQ(driver.restChecks().steps, 1);
}

TEST_F(PixelGridTest, ALabelThatDrawsOnlyItsTextMayStandAtAFraction) {
    // Drawing only its text, the label may stand at 80.3633; given a fill, it is held to the grid.
    auto text = std::make_shared<Label>(Rect(80.3633, 254, 176, 37), "support@example.test");
    window->addSubview(text);
    EXPECT_TRUE(checkPixelGrid(*window, 2).off.empty());
    text->setBackgroundColor(Color::gray(0.9));
    EXPECT_EQ(checkPixelGrid(*window, 2).off.size(), 1u) << "with a fill of its own it counts";
}
