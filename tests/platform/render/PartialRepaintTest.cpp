#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/render/FrameSummary.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"
#include "support/SurfacePixels.h"

using namespace platform;

namespace {

// A window drawn once in full, then changed and brought up to date by
// repainting only the part its summaries say changed: the picture must be
// the one a full repaint of the changed tree gives.
class PartialRepaintTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window->setBackgroundColor(Color::white());
        box = std::make_shared<View>(Rect(20, 40, 60, 60));
        box->setBackgroundColor({0.2, 0.5, 0.9, 1});
        window->addSubview(box);
        label = std::make_shared<Label>(Rect(20, 120, 200, 24), "Lantern Harbour");
        window->addSubview(label);
        scroll = std::make_shared<ScrollView>(Rect(0, 200, 320, 200));
        scroll->setClipsToBounds(true);
        scroll->setContentSize({320, 800});
        for (int i = 0; i < 8; ++i) {
            auto row = std::make_shared<Label>(Rect(10, i * 100, 300, 90), "row " + std::to_string(i));
            row->setBackgroundColor(i % 2 ? Color::gray(0.9) : Color::white());
            scroll->addSubview(row);
        }
        window->addSubview(scroll);
        icon = std::make_shared<ImageView>(Rect(200, 30, 40, 40));
        icon->setImage(Image::solid({40, 40}, {0.9, 0.3, 0.2, 1}));
        window->addSubview(icon);
        untouched = std::make_shared<Label>(Rect(20, 450, 280, 30), "Far from every change");
        window->addSubview(untouched);
    }

    // Pixels that differ by more than a hair between the two surfaces.
    static long differingPixels(cairo_surface_t* a, cairo_surface_t* b) {
        return surfacepixels::differingChannels(a, b, 2);
    }

    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<View> box;
    std::shared_ptr<Label> label;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<ImageView> icon;
    std::shared_ptr<Label> untouched;
};

TEST_F(PartialRepaintTest, RepaintingWhatChangedGivesTheFullPicture) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // One after the other, each on the tree the ones before left.
    const Case cases[] = {
        {"nothing", [] {}},
        {"moved", [&] { box->setFrame(Rect(90, 60, 60, 60)); }},
        // Less than its fingerprint can tell (the tail of an eased move):
        // only its box says it moved.
        {"nudged", [&] { box->setFrame(Rect(90.003, 60, 60, 60)); }},
        {"recoloured", [&] { box->setBackgroundColor({0.9, 0.8, 0.1, 1}); }},
        {"new text", [&] { label->setText("Kites over the quiet mills"); }},
        {"new picture", [&] { icon->setImage(Image::solid({40, 40}, {0.1, 0.7, 0.3, 1})); }},
        {"hidden", [&] { icon->setHidden(true); }},
        {"scrolled", [&] { scroll->setContentOffset({0, 130}); }},
        {"faded", [&] { label->setAlpha(0.4); }},
        {"added", [&] { window->addSubview(std::make_shared<Label>(Rect(40, 160, 200, 20), "A toast")); }},
        {"brought forward", [&] { window->bringSubviewToFront(box); }},
        {"removed", [&] { box->removeFromSuperview(); }},
    };
    ViewRenderer live(window->bounds().size);
    live.render(*window);
    window->layoutTree();
    FrameSummary before = FrameSummary::of(*window, live.scale());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        window->layoutTree();
        FrameSummary after = FrameSummary::of(*window, live.scale());
        Rect damage = FrameSummary::damage(before, after);
        if (std::string(c.name) == "nothing") EXPECT_TRUE(damage.isEmpty()) << "an unchanged tree repaints nothing";
        else EXPECT_FALSE(damage.isEmpty());
        if (!damage.isEmpty()) live.render(*window, damage, after);
        before = std::move(after);

        ViewRenderer full(window->bounds().size);
        full.render(*window);
        EXPECT_EQ(differingPixels(live.surface(), full.surface()), 0);
    }
}

TEST_F(PartialRepaintTest, ASpinningPictureRepaintsOnlyItsCorner) {
    ViewRenderer live(window->bounds().size);
    live.render(*window);
    window->layoutTree();
    FrameSummary before = FrameSummary::of(*window, live.scale());
    auto spin = Animation::basic("transform.rotation.z");
    spin->toValue = 6.28;
    spin->duration = 1;
    icon->addAnimation(spin, "spin");
    advance(0.3);
    FrameSummary after = FrameSummary::of(*window, live.scale());
    Rect damage = FrameSummary::damage(before, after);
    ASSERT_FALSE(damage.isEmpty()) << "a turned picture is a change, though its box may stay";
    EXPECT_LT(damage.width() * damage.height(), 0.02 * live.pixelWidth() * live.pixelHeight());
    live.render(*window, damage, after);
    ViewRenderer full(window->bounds().size);
    full.render(*window);
    EXPECT_EQ(differingPixels(live.surface(), full.surface()), 0);
}

// Between frames in which only time passed, the summary follows the running
// animations alone: a label deep in the tree fading in and out (under a
// moved, clipping parent) and a box moving about. Each frame repaints what
// advance() reports and must match a full repaint, and the advanced summary
// must tell no difference from one made afresh.
TEST_F(PartialRepaintTest, FollowingOnlyTheAnimationsGivesTheFullPicture) {
    auto outer = std::make_shared<View>(Rect(10, 180, 300, 150));
    auto inner = std::make_shared<View>(Rect(20, 10, 260, 120));
    inner->setClipsToBounds(true);
    inner->setBackgroundColor(Color::black());
    auto tip = std::make_shared<Label>(Rect(60, 5, 120, 20), "Hold a line to share it");
    tip->setTextColor({1, 0, 0, 1});
    tip->setFont(Font::system(13));
    tip->setTextAlignment(TextAlignment::Center);
    inner->addSubview(tip);
    outer->addSubview(inner);
    scroll->addSubview(outer);
    auto fade = Animation::keyframe("opacity");
    fade->values = {1.0, 0.4, 1.0};
    fade->keyTimes = {0, 0.5, 1};
    fade->duration = 2;
    fade->repeatCount = Animation::kForever;
    tip->addAnimation(fade, "fade");
    auto move = Animation::basic("position");
    move->toValue = Point{250, 300};
    move->duration = 0.5;
    box->addAnimation(move, "move");

    ViewRenderer live(window->bounds().size);
    live.render(*window);
    window->layoutTree();
    FrameSummary summary = FrameSummary::of(*window, live.scale());
    ASSERT_TRUE(summary.canAdvance());
    for (int frame = 1; frame <= 24; ++frame) {
        SCOPED_TRACE(frame);
        advance(1.0 / 30);  // the move ends on the way, the fade goes on
        Rect damage = summary.advance();
        EXPECT_FALSE(damage.isEmpty()) << "the fade changes every frame";
        live.render(*window, damage, summary);
        EXPECT_TRUE(FrameSummary::damage(summary, FrameSummary::of(*window, live.scale())).isEmpty());
        ViewRenderer full(window->bounds().size);
        full.render(*window);
        ASSERT_EQ(differingPixels(live.surface(), full.surface()), 0);
    }
    // The fade alone: its label's corner, not the tree.
    advance(1.0 / 30);
    Rect damage = summary.advance();
    EXPECT_LT(damage.width() * damage.height(), 0.02 * live.pixelWidth() * live.pixelHeight());
}

// Views that stop drawing on the way, while only time passes: one fading to
// nothing (with a child of its own) and one sliding out of the clipping
// parent it sits in. What they drew must go with them, frame by frame and
// after the animation ended.
TEST_F(PartialRepaintTest, AViewFadingOutOrSlidingOutOfItsClipLeavesNothingBehind) {
    auto clipping = std::make_shared<View>(Rect(20, 180, 280, 120));
    clipping->setClipsToBounds(true);
    clipping->setBackgroundColor(Color::gray(0.8));
    window->addSubview(clipping);
    auto card = std::make_shared<View>(Rect(30, 20, 100, 60));
    card->setBackgroundColor({0.9, 0.3, 0.2, 1});
    auto caption = std::make_shared<Label>(Rect(5, 5, 90, 20), "Lantern");
    card->addSubview(caption);
    clipping->addSubview(card);
    struct Case {
        const char* name;
        std::function<void()> changes;
    };
    const Case cases[] = {
        {"fades out", [&] { card->setAlpha(0); }},
        {"slides out of its clip", [&] { card->setFrame(Rect(330, 20, 100, 60)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        card->setAlpha(1);
        card->setFrame(Rect(30, 20, 100, 60));
        ViewRenderer live(window->bounds().size);
        live.render(*window);
        window->layoutTree();
        View::animate(0.5, c.changes);
        FrameSummary summary = FrameSummary::of(*window, live.scale());
        ASSERT_TRUE(summary.canAdvance());
        for (int frame = 1; frame <= 20; ++frame) {  // past the end
            SCOPED_TRACE(frame);
            advance(1.0 / 30);
            Rect damage = summary.advance();
            if (!damage.isEmpty()) live.render(*window, damage, summary);
            ViewRenderer full(window->bounds().size);
            full.render(*window);
            ASSERT_EQ(differingPixels(live.surface(), full.surface()), 0);
        }
    }
}

}  // namespace

namespace {

// A move that ended and holds its end value draws the same picture every
// frame: it must not keep the window drawing at full pace. An endless pulse
// beside it still asks for the ambient pace, a running move for full pace.
TEST_F(PartialRepaintTest, AnEndedAnimationHoldingItsEndAsksForNoFrames) {
    auto move = Animation::basic("position");
    move->fromValue = Point{160, 284};
    move->toValue = box->center();
    move->duration = 0.25;
    move->removedOnCompletion = false;
    box->addAnimation(move, "tran");
    EXPECT_EQ(animationPace(*window), AnimationPace::Full);
    advance(1);
    EXPECT_EQ(box->animationForKey("tran"), move) << "it stays attached";
    EXPECT_FALSE(box->hasAnimations());
    EXPECT_EQ(animationPace(*window), AnimationPace::None);

    auto pulse = Animation::basic("transform.scale");
    pulse->toValue = 1.2;
    pulse->autoreverses = true;
    pulse->repeatCount = Animation::kForever;
    box->addAnimation(pulse, "scale");
    EXPECT_EQ(animationPace(*window), AnimationPace::Ambient);
    EXPECT_EQ(box->runningAnimationKeys(), std::vector<std::string>{"scale"});
}

}  // namespace
