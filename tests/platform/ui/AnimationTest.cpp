#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "platform/ui/Animation.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimations.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {
class AnimationTest : public testsupport::PlatformTest {
protected:
    std::shared_ptr<View> view = std::make_shared<View>(Rect(0, 0, 100, 100));
};
}  // namespace

TEST_F(AnimationTest, BlockAnimationSetsTheEndAtOnceAndDrawsTheWayThere) {
    std::vector<bool> done;
    View::animate(
        1.0, 0, AnimationCurve::Linear,
        [&] {
            view->setFrame(Rect(100, 0, 100, 100));
            view->setAlpha(0);
            view->setBackgroundColor(Color::white());
        },
        [&](bool finished) { done.push_back(finished); });
    EXPECT_EQ(view->frame(), Rect(100, 0, 100, 100));  // the model is at the end already
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_TRUE(view->hasAnimations());

    advance(0.25);
    auto p = view->presentation();
    EXPECT_NEAR(p.frame.minX(), 25, 1e-6);
    EXPECT_NEAR(p.alpha, 0.75, 1e-6);
    EXPECT_NEAR(p.backgroundColor.alpha, 0.25, 1e-6);
    EXPECT_TRUE(done.empty());

    advance(0.75);
    EXPECT_EQ(done, std::vector<bool>{true});
    EXPECT_FALSE(view->hasAnimations());
    EXPECT_EQ(view->presentation().frame, view->frame());
}

// A block learns whether its changes reached their ends: a newer animation of
// the same property, or a change of it outside any animation, cuts it short;
// another property, or the same block setting a property twice, does not.
TEST_F(AnimationTest, ABlockCutShortByANewerChangeOfTheSamePropertyDoesNotFinish) {
    struct Case {
        const char* name;
        std::function<void(View&)> later;  // 0.1 s into a 0.5 s move of the frame
        bool firstFinished;
    };
    const std::vector<Case> cases{
        {"a newer animated move", [](View& v) { View::animate(0.5, [&] { v.setFrame(Rect(0, 0, 100, 100)); }); },
         false},
        {"a move outside any animation", [](View& v) { v.setFrame(Rect(0, 0, 100, 100)); }, false},
        {"an animation of another property", [](View& v) { View::animate(0.5, [&] { v.setAlpha(0.5); }); }, true},
        {"nothing", [](View&) {}, true},
    };
    for (const auto& c : cases) {
        auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
        std::vector<bool> done;
        View::animate(
            0.5,
            [&] {
                v->setFrame(Rect(0, 50, 100, 100));
                v->setFrame(Rect(0, 100, 100, 100));  // the block's own second change
            },
            [&](bool finished) { done.push_back(finished); });
        advance(0.1);
        c.later(*v);
        advance(1);
        EXPECT_EQ(done, std::vector<bool>{c.firstFinished}) << c.name;
    }
}

TEST_F(AnimationTest, DelayHoldsTheStartAndAChangeWithoutAnimationShowsAtOnce) {
    int done = 0;
    View::animate(0.5, 0.5, AnimationCurve::EaseInOut, [&] { view->setAlpha(0.5); }, [&](bool) { ++done; });
    advance(0.4);
    EXPECT_NEAR(view->presentation().alpha, 1, 1e-9);
    advance(0.35);
    EXPECT_NEAR(view->presentation().alpha, 0.75, 1e-9);  // half way on the ease-in-out curve
    view->setAlpha(0.2);
    EXPECT_NEAR(view->presentation().alpha, 0.2, 1e-9);
    advance(0.25);
    EXPECT_EQ(done, 1);

    View::animate(0, [&] { view->setAlpha(1); }, [&](bool) { ++done; });
    EXPECT_EQ(view->presentation().alpha, 1);
    loop().runOnce();
    EXPECT_EQ(done, 2);
}

TEST_F(AnimationTest, LayerAnimationsMoveOnlyThePresentation) {
    struct Case {
        const char* keyPath;
        Animation::Value from, to;
        std::function<void(const View::Presentation&)> checkHalfway;
    };
    Case cases[] = {
        {"opacity", 1.0, 0.0, [](auto& p) { EXPECT_NEAR(p.alpha, 0.5, 1e-9); }},
        {"position", Point{50, 50}, Point{150, 50}, [](auto& p) { EXPECT_NEAR(p.frame.midX(), 100, 1e-9); }},
        {"transform.rotation.z", 0.0, M_PI,
         [](auto& p) {
             EXPECT_NEAR(p.transform.a, 0, 1e-9);
             EXPECT_NEAR(p.transform.b, 1, 1e-9);
         }},
        {"transform.scale", 1.0, 3.0, [](auto& p) { EXPECT_NEAR(p.transform.a, 2, 1e-9); }},
    };
    for (auto& c : cases) {
        auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
        auto a = Animation::basic(c.keyPath);
        a->fromValue = c.from;
        a->toValue = c.to;
        a->duration = 2;
        v->addAnimation(a, "k");
        advance(1);
        c.checkHalfway(v->presentation());
        EXPECT_EQ(v->alpha(), 1) << c.keyPath;
        EXPECT_EQ(v->frame(), Rect(0, 0, 100, 100)) << c.keyPath;
        advance(1.5);
        EXPECT_FALSE(v->hasAnimations()) << c.keyPath;
        EXPECT_EQ(v->animationForKey("k"), nullptr) << c.keyPath;
    }
}

TEST_F(AnimationTest, RepeatsKeyframesAndStops) {
    std::vector<bool> stops;
    auto spin = Animation::basic("transform.rotation.z");
    spin->fromValue = 0.0;
    spin->toValue = 2 * M_PI;
    spin->duration = 1;
    spin->repeatCount = Animation::kForever;
    spin->onStop = [&](bool finished) { stops.push_back(finished); };
    view->addAnimation(spin, "spin");
    advance(100.25);
    EXPECT_NEAR(view->presentation().transform.b, 1, 1e-6);  // a quarter turn
    view->removeAnimation("spin");
    EXPECT_EQ(stops, std::vector<bool>{false});
    EXPECT_TRUE(view->presentation().transform.isIdentity());

    auto pulse = Animation::keyframe("opacity");
    pulse->values = {1.0, 0.0, 1.0};
    pulse->keyTimes = {0, 0.25, 1};
    pulse->duration = 1;
    pulse->repeatCount = 2;
    pulse->onStop = [&](bool finished) { stops.push_back(finished); };
    view->addAnimation(pulse, "pulse");
    advance(1.25);
    EXPECT_NEAR(view->presentation().alpha, 0, 1e-9);
    advance(0.375);
    EXPECT_NEAR(view->presentation().alpha, 0.5, 1e-9);
    advance(0.5);
    EXPECT_EQ(stops, (std::vector<bool>{false, true}));
    EXPECT_EQ(view->animationKeys().size(), 0u);

    auto held = Animation::basic("opacity");
    held->toValue = 0.3;
    held->duration = 0.5;
    held->removedOnCompletion = false;
    view->addAnimation(held, "held");
    advance(2);
    EXPECT_NEAR(view->presentation().alpha, 0.3, 1e-9);  // stays at its end
    auto replacement = Animation::basic("opacity");
    view->addAnimation(replacement, "held");
    EXPECT_EQ(view->animationForKey("held"), replacement);
}

// A frame's instant holds for all the frame looks at, however deep the steps
// that open their own (the window's frame holds one, its partial drawing
// another): an inner one ending must not let the clock back in, or the
// frame's check would see the animations further on than its drawing did.
TEST_F(AnimationTest, AnInnerFrameInstantEndingKeepsTheOuterOnesInstant) {
    View::animate(1.0, 0, AnimationCurve::Linear, [&] { view->setFrame(Rect(100, 0, 100, 100)); });
    advance(0.25);
    {
        FrameInstant frame;
        EXPECT_NEAR(view->presentation().frame.minX(), 25, 1e-6);
        { FrameInstant drawing; }
        advance(0.25);  // the clock runs on while the frame is made
        EXPECT_NEAR(view->presentation().frame.minX(), 25, 1e-6) << "still the frame's instant after the inner one";
        {
            FrameInstant check;
            EXPECT_NEAR(view->presentation().frame.minX(), 25, 1e-6) << "a later inner one takes the frame's instant";
        }
    }
    EXPECT_NEAR(view->presentation().frame.minX(), 50, 1e-6) << "outside the frame, the clock's own time";
}
