/*
 * Tests the listening screen's animated pieces one at a time on a bare window: a single pulsing
 * circle, the field of fifteen idle circles that start pulsing in a fixed scattered order, the
 * level bars that scale with the volume and step through shades on a timer, and the listening view
 * that joins twelve bars, a ring and a spinner. Each test builds its view and adds it to the
 * fixture's window where being on screen matters. It then moves time on with advance() so timers
 * and animations reach known points before their state is read. Small helpers read scales out of
 * transforms and values out of animations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "common/CUSFlashLabel.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "screens/home/AnimationView.h"
#include "screens/home/RecordAnimationView.h"
#include "screens/home/RecorderView.h"
#include "screens/home/ScaleView.h"
#include "support/PlatformTest.h"

using platform::Point;
using platform::Rect;

namespace {

// The scale along x is the length of the transform's first column (a, b), so it still reads right
// if the transform also rotates; a = 3, b = 0 gives 3.
double scaleX(const platform::AffineTransform& t) { return std::hypot(t.a, t.b); }
double scaleY(const platform::AffineTransform& t) { return std::hypot(t.c, t.d); }

// An absent value reads as NaN, which no EXPECT_EQ against a number accepts, so a missing toValue
// fails the check instead of being dereferenced.
double number(const std::optional<platform::Animation::Value>& value) {
    return value ? std::get<double>(*value) : NAN;
}
Point point(const std::optional<platform::Animation::Value>& value) {
    return value ? std::get<Point>(*value) : Point{NAN, NAN};
}

class ListeningAnimationsTest : public testsupport::PlatformTest {
protected:
    // Declared before driver, so the window already exists when the driver is built from it.
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();
    platform::TestDriver driver{window};
};

// The circles pulsing (with a "scale" animation) right now.
std::set<int> pulsing(const RecorderView& view) {
    std::set<int> out;
    // Indexes layersArr by circle number up to kCircleCount; the idle test checks that there are
    // 15 layers.
    for (int i = 0; i < RecorderView::kCircleCount; ++i)
        if (view.layersArr()[size_t(i)]->animationForKey("scale")) out.insert(i);
    return out;
}

}  // namespace

// One circle's whole life: it pulses, gathers at its parent's centre, returns to its own place,
// and is cleaned.
TEST_F(ListeningAnimationsTest, ACirclePulsesGathersAndReturns) {
    auto parent = std::make_shared<platform::View>(Rect(0, 0, 320, 568));
    window->addSubview(parent);
    auto circle = platform::construct<AnimationView>(Rect(10, 20, 40, 40));
    parent->addSubview(circle);
    // Half of the 40-point side.
    EXPECT_EQ(circle->cornerRadius(), 20);

    circle->startAnimation();
    auto pulse = circle->animationForKey("scale");
    ASSERT_TRUE(pulse);
    EXPECT_EQ(pulse->keyPath(), "transform.scale");
    EXPECT_EQ(number(pulse->toValue), 1.2);  // scale 0 is the default 1.2
    EXPECT_EQ(pulse->duration, 0.25);        // the platform's default duration
    EXPECT_TRUE(pulse->autoreverses);
    EXPECT_EQ(pulse->repeatCount, platform::Animation::kForever);
    EXPECT_FALSE(pulse->removedOnCompletion);
    // A second start must keep the same animation object; the pointers are compared.
    circle->startAnimation();
    EXPECT_EQ(circle->animationForKey("scale"), pulse) << "the pulse is made once and kept";

    // Stopping swaps the pulse for a "position" animation towards the parent's centre, 320 / 2 =
    // 160 and 568 / 2 = 284, not towards the circle's own centre.
    circle->stopAnimation();
    EXPECT_FALSE(circle->animationForKey("scale"));
    auto gather = circle->animationForKey("position");
    ASSERT_TRUE(gather);
    EXPECT_EQ(point(gather->toValue), (Point{160, 284}));
    advance(1);
    EXPECT_EQ(circle->presentation().frame.center(), (Point{160, 284})) << "held at the centre";

    // Opening leaves "tran" as the only animation, starting from where the gather left the circle.
    circle->openAnimation();
    EXPECT_EQ(circle->animationKeys(), std::vector<std::string>{"tran"});
    EXPECT_EQ(point(circle->animationForKey("tran")->fromValue), (Point{160, 284}));
    advance(1);
    // The circle's own centre: 10 + 40 / 2 = 30 and 20 + 40 / 2 = 40.
    EXPECT_EQ(circle->presentation().frame.center(), (Point{30, 40}));
    EXPECT_FALSE(circle->hasAnimations()) << "back in its place it holds still and asks for no frames";

    circle->cleanAnimation();
    EXPECT_FALSE(circle->hasAnimations());

    auto other = platform::construct<AnimationView>(Rect(0, 0, 20, 20));
    // The scale must be set before the start, since the start reads it into the pulse's toValue.
    other->setScale(1.8);
    other->startAnimation();
    EXPECT_EQ(number(other->animationForKey("scale")->toValue), 1.8);
}

// Each circle's frame width equals its entry in radiusArr, and nothing pulses until the field is
// added to the window.
TEST_F(ListeningAnimationsTest, IdleCirclesStartInTheirScatteredOrderOnceOnScreen) {
    auto idle = platform::construct<RecorderView>(Rect(0, 0, 320, 568));
    ASSERT_EQ(idle->layersArr().size(), 15u);
    EXPECT_EQ(idle->radiusArr(), (std::vector<double>{60, 20, 38, 20, 42, 10, 68, 90, 20, 56, 60, 26, 12, 12, 8}));
    const double scales[] = {1.5, 0, 0, 1.3, 1.5, 0, 1.1, 0, 1.4, 0, 1.3, 0, 1.5, 1.5, 1.8};
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(idle->layersArr()[size_t(i)]->scale(), scales[i]) << i;
        EXPECT_EQ(idle->layersArr()[size_t(i)]->frame().size.width, idle->radiusArr()[size_t(i)]);
    }
    EXPECT_FALSE(idle->staggerRunning()) << "nothing moves before it is on screen";

    window->addSubview(idle);
    EXPECT_TRUE(idle->animating());
    // Ticks count from the moment it went on screen, and each set is everything pulsing by then: a
    // circle once started keeps pulsing, so later sets contain earlier ones.
    struct Step {
        int ticks;
        std::set<int> pulsing;
    } steps[] = {
        {0, {}},
        {1, {7}},
        {2, {7, 6, 4}},
        {4, {7, 6, 4, 3, 10}},
        {7, {7, 6, 4, 3, 10, 12, 11, 9, 0}},
        {11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    };
    int done = 0;
    for (const auto& step : steps) {
        // Moves on only by the ticks since the last step, plus a millisecond so a tick due at that
        // exact time has fired; going from 2 ticks to 4 advances 2 * kStaggerSeconds + 0.001.
        advance(RecorderView::kStaggerSeconds * (step.ticks - done) + 0.001);
        done = step.ticks;
        EXPECT_EQ(pulsing(*idle), step.pulsing) << step.ticks << " ticks";
    }
    EXPECT_TRUE(idle->staggerRunning());
    // After tick 11 one more tick ends the stagger.
    advance(RecorderView::kStaggerSeconds);
    EXPECT_FALSE(idle->staggerRunning()) << "the twelfth tick ends the stagger";

    // Moving it to another place on screen does not start it again.
    window->addSubview(idle);
    EXPECT_FALSE(idle->staggerRunning());
}

// Gathering and scattering while the stagger runs must carry on with its one timer, not start a
// second.
TEST_F(ListeningAnimationsTest, IdleCirclesGatherAndScatterWithoutASecondTimer) {
    auto idle = platform::construct<RecorderView>(Rect(0, 0, 320, 568));
    window->addSubview(idle);
    advance(3 * RecorderView::kStaggerSeconds + 0.001);
    // The count reached after three ticks, used below to show that opening neither restarts nor
    // resets it.
    ASSERT_EQ(idle->timerCount(), 900);

    // Closing stops every pulse and gives every circle a "position" animation.
    idle->closeAnimation();
    EXPECT_TRUE(pulsing(*idle).empty());
    for (auto& circle : idle->layersArr()) EXPECT_TRUE(circle->animationForKey("position"));

    idle->openAnimation();  // the stagger still runs: it goes on where it was
    EXPECT_EQ(idle->timerCount(), 900);
    for (auto& circle : idle->layersArr()) EXPECT_TRUE(circle->animationForKey("tran"));
    advance(9 * RecorderView::kStaggerSeconds);  // steps 3 to 10, then the tick that ends it
    EXPECT_FALSE(idle->staggerRunning());

    idle->closeAnimation();
    // With the stagger over, a close and open starts it again with its count back at 0, and the
    // first tick pulses only circle 7, as in the first order.
    idle->openAnimation();  // a fresh stagger from the first step
    EXPECT_TRUE(idle->staggerRunning());
    EXPECT_EQ(idle->timerCount(), 0);
    advance(RecorderView::kStaggerSeconds + 0.001);
    EXPECT_EQ(pulsing(*idle), std::set<int>{7});
}

// Both views start as 4 by 4 dots, so a scale of size / 4 brings each to its full size, 13 by 92
// behind and 15 by 136 in front. The level maps from 1.3 (a dot) to 2.3 (full size); at 1.8,
// halfway, the back width is (0.5 * (13 - 4) + 4) / 4 = 2.125. Levels below the rest level, 0
// included, stay a dot.
TEST_F(ListeningAnimationsTest, LevelBarGrowsFromADotWithTheLevel) {
    auto bar = platform::construct<ScaleView>(Rect(0, 0, 15, 136), platform::Size{13, 92}, platform::Size{15, 136}, 5);
    EXPECT_EQ(bar->bgView()->frame().size, (platform::Size{4, 4}));
    EXPECT_EQ(bar->bgView()->alpha(), 0.4);
    EXPECT_EQ(bar->fgView()->alpha(), 0.15);
    struct Case {
        double s;
        double backX, backY, frontX, frontY;
    } cases[] = {
        {0, 1, 1, 1, 1},               // silence: a dot, never a flipped bar
        {1.3, 1, 1, 1, 1},             // the rest level: a dot
        {2.3, 13 / 4.0, 92 / 4.0, 15 / 4.0, 136 / 4.0},  // full size
        {1.8, (0.5 * 9 + 4) / 4, (0.5 * 88 + 4) / 4, (0.5 * 11 + 4) / 4, (0.5 * 132 + 4) / 4},
    };
    for (const auto& c : cases) {
        bar->startAnimationWithVolume(c.s);
        EXPECT_NEAR(scaleX(bar->bgView()->transform()), c.backX, 1e-9) << c.s;
        EXPECT_NEAR(scaleY(bar->bgView()->transform()), c.backY, 1e-9) << c.s;
        EXPECT_NEAR(scaleX(bar->fgView()->transform()), c.frontX, 1e-9) << c.s;
        EXPECT_NEAR(scaleY(bar->fgView()->transform()), c.frontY, 1e-9) << c.s;
    }
}

// The bar built with flag 3 keeps tempFlag, which a one-second timer raises by one each tick; the
// shade shown is colour(tempFlag - 1), so the walk begins on the bar's own shade.
TEST_F(ListeningAnimationsTest, LevelBarWalksThroughItsShadesAndRestsOnItsOwn) {
    auto bar = platform::construct<ScaleView>(Rect(0, 0, 12, 80), platform::Size{8, 48}, platform::Size{12, 80}, 3);
    window->addSubview(bar);
    EXPECT_EQ(bar->bgView()->backgroundColor(), ScaleView::colour(3));
    // Each component is a byte over 255 and alpha is 1.
    EXPECT_EQ(ScaleView::colour(0), (platform::Color{0x1D / 255.0, 0x6F / 255.0, 0xE0 / 255.0, 1}));

    bar->startColorAnimation();
    bar->startColorAnimation();  // a running timer is replaced, not doubled
    advance(1.001);
    // After one second the flag is 4, not 5: the second start replaced the first timer.
    EXPECT_EQ(bar->tempFlag(), 4);
    EXPECT_EQ(bar->bgView()->backgroundColor(), ScaleView::colour(3)) << "the walk starts from its own shade";
    advance(1);
    EXPECT_EQ(bar->tempFlag(), 5);
    EXPECT_EQ(bar->fgView()->backgroundColor(), ScaleView::colour(4));
    advance(3);
    EXPECT_EQ(bar->tempFlag(), 8);
    EXPECT_EQ(bar->bgView()->backgroundColor(), ScaleView::colour(7)) << "modulo six";

    bar->startAnimationWithVolume(2.3);
    // Stopping ends the timer, puts the flag back to 3, the shade back to the bar's own on both
    // model and presentation, and the front view back to the identity transform; two seconds later
    // nothing has moved.
    bar->stopAnimation();
    EXPECT_FALSE(bar->colourTimerRunning());
    EXPECT_EQ(bar->tempFlag(), 3);
    EXPECT_EQ(bar->bgView()->backgroundColor(), ScaleView::colour(3));
    EXPECT_EQ(bar->bgView()->presentation().backgroundColor, ScaleView::colour(3));
    EXPECT_EQ(bar->fgView()->transform(), platform::AffineTransform{});
    advance(2);
    EXPECT_EQ(bar->tempFlag(), 3);
}

// The listening view only follows the level between its start and its stop.
TEST_F(ListeningAnimationsTest, ListeningPhaseFollowsTheLevelOnlyWhileItRuns) {
    auto listening = platform::construct<RecordAnimationView>(Rect(0, 0, 320, 568));
    window->addSubview(listening);
    ASSERT_EQ(listening->scaleArr().size(), 12u);
    // The bars sit on the view's middle row, y = 568 / 2 = 284: six from x 22 to 93 on the left
    // and six from x 298 on the right.
    EXPECT_EQ(listening->scaleArr()[0]->frame().center(), (Point{22, 284}));
    EXPECT_EQ(listening->scaleArr()[5]->frame().center(), (Point{93, 284}));
    EXPECT_EQ(listening->scaleArr()[6]->frame().center(), (Point{298, 284}));
    EXPECT_EQ(listening->scaleArr()[11]->curFlag(), 5);
    // A 124-point circle whose centre is (98 + 62, 222 + 62) = (160, 284), the view's centre.
    EXPECT_EQ(listening->circleView()->frame(), Rect(98, 222, 124, 124));
    EXPECT_EQ(listening->rotationView()->frame().size, (platform::Size{110, 110}));
    EXPECT_TRUE(listening->searchLb()->isHidden());

    listening->setVolume(1);  // before the listening phase: nothing
    EXPECT_EQ(listening->circleView()->transform(), platform::AffineTransform{});

    listening->startAnimation();
    auto spin = listening->rotationView()->animationForKey("rotation");
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->duration, 1.5);
    EXPECT_NEAR(number(spin->toValue), 2 * M_PI, 1e-12);
    EXPECT_EQ(spin->repeatCount, platform::Animation::kForever);
    EXPECT_TRUE(listening->scaleArr()[4]->colourTimerRunning());

    // The ring's scale from the level: 0 gives 0.5 and 1 gives 3.0; 0.0625 gives 5 * (1 - 1 / 1.5)
    // + 0.5, about 2.17; 7 is held to what 1 gives, and -1 and NaN to what 0 gives.
    struct Case {
        double level;
        double ring;
    } cases[] = {{0, 0.5}, {1, 3.0}, {0.0625, 5 * (1 - 1 / 1.5) + 0.5}, {7, 3.0}, {-1, 0.5}, {NAN, 0.5}};
    for (const auto& c : cases) {
        listening->setVolume(c.level);
        EXPECT_NEAR(scaleX(listening->circleView()->transform()), c.ring, 1e-9) << c.level;
    }
    listening->setVolume(0);
    EXPECT_EQ(scaleY(listening->scaleArr()[5]->fgView()->transform()), 1) << "silence leaves the bars as dots";
    listening->setVolume(1);
    // After kVolumeSeconds the presentation has caught up with the model's 3.0 and the outer
    // circle stands at 2.2.
    advance(RecordAnimationView::kVolumeSeconds);
    EXPECT_NEAR(scaleX(listening->circleView()->presentation().transform), 3.0, 1e-9);
    EXPECT_NEAR(scaleX(listening->outerCircle()->transform()), 2.2, 1e-9);
    EXPECT_GT(scaleY(listening->scaleArr()[5]->fgView()->transform()), 1);

    // Searching shows and animates the label and keeps the ring turning, but puts every bar back
    // to a dot in its own shade with its colour timer stopped.
    listening->startSearchAnimation();
    EXPECT_FALSE(listening->searchLb()->isHidden());
    EXPECT_TRUE(listening->searchLb()->isAnimating());
    EXPECT_TRUE(listening->rotationView()->animationForKey("rotation")) << "the ring still turns";
    for (auto& bar : listening->scaleArr()) {
        EXPECT_EQ(bar->fgView()->transform(), platform::AffineTransform{});
        EXPECT_EQ(bar->bgView()->backgroundColor(), ScaleView::colour(bar->curFlag()));
        EXPECT_FALSE(bar->colourTimerRunning());
    }

    // Stopping leaves the ring at its last scale, 3.0, which a later setVolume(0) does not change.
    listening->stopAnimation();
    EXPECT_FALSE(listening->animated());
    EXPECT_FALSE(listening->rotationView()->animationForKey("rotation"));
    EXPECT_TRUE(listening->searchLb()->isHidden());
    EXPECT_FALSE(listening->searchLb()->isAnimating());
    listening->setVolume(0);  // after the end: nothing
    EXPECT_NEAR(scaleX(listening->circleView()->transform()), 3.0, 1e-9);
}

TEST_F(ListeningAnimationsTest, CancelButtonSitsTopRightAndTakesTaps) {
    auto listening = platform::construct<RecordAnimationView>(Rect(0, 0, 320, 568));
    window->addSubview(listening);
    // Its right edge, 270 + 50 = 320, meets the view's.
    EXPECT_EQ(listening->cancelBtn()->frame(), Rect(270, 20, 50, 50));
    int cancelled = 0;
    listening->cancelBtn()->addAction(platform::ControlEvent::TouchUpInside, [&](const std::shared_ptr<platform::Control>&) { ++cancelled; });
    listening->startAnimation();
    ASSERT_TRUE(driver.tap(listening->cancelBtn()).ok);
    EXPECT_EQ(cancelled, 1);
}
