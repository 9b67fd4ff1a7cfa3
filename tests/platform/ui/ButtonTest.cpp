/*
 * Tests a Button's touch handling, highlighting, target-action and per-state content. Touches go
 * through a Window into a TouchCounter container and then to the button inside it. SetUp builds
 * the same window, container and button for every test and registers two counting actions. The
 * tests read those counters and the container's counts to see which events the button fired and
 * which touches it passed on to the view under it.
 */
#include "platform/ui/Button.h"

#include <gtest/gtest.h>

#include "platform/ui/Window.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

// Counts what reaches a plain container under a button.
class TouchCounter : public View {
public:
    using View::View;
    // Counts only the touches the window hands to the container, which is how a test sees that a
    // touch skipped the button.
    void touchesBegan(const Touch&) override { ++began; }
    void touchesEnded(const Touch&) override { ++ended; }
    int began = 0, ended = 0;
};

class ButtonTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = std::make_shared<Window>();
        container = std::make_shared<TouchCounter>(Rect(0, 0, 320, 400));
        window->addSubview(container);
        // The button spans x 100 to 180 and y 100 to 140 in window points, because the container
        // sits at the window's origin.
        button = construct<Button>(Rect(100, 100, 80, 40), "OK");
        container->addSubview(button);
        // Each action bumps its own counter, so a test can tell a touch-down from a
        // touch-up-inside.
        button->addAction(ControlEvent::TouchUpInside, [this](const std::shared_ptr<Control>&) { ++upInside; });
        button->addAction(ControlEvent::TouchDown, [this](const std::shared_ptr<Control>&) { ++down; });
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<TouchCounter> container;
    std::shared_ptr<Button> button;
    int upInside = 0, down = 0;
};

TEST_F(ButtonTest, TouchUpInsideFiresOnlyWhenTheFingerLiftsInsideTheBounds) {
    struct Case {
        const char* name;
        Point down, up;
        int upInside;
    };
    const Case cases[] = {
        {"tap in the middle", {140, 120}, {140, 120}, 1},
        {"slide within", {105, 105}, {175, 135}, 1},
        {"slide out and lift", {140, 120}, {240, 120}, 0},
        {"lift just below", {140, 120}, {140, 141}, 0},
        {"down outside", {60, 120}, {140, 120}, 0},
    };
    for (const auto& c : cases) {
        // The same window and button serve every case, so the counters are reset, and each case
        // runs a whole down, move and up so the next one starts with no finger down.
        upInside = down = 0;
        window->touchDown(c.down);
        // Moves to the lift point before lifting, as a finger would, so a slide out is seen during
        // the move as well as at the up.
        window->touchMove(c.up);
        window->touchUp(c.up);
        EXPECT_EQ(upInside, c.upInside) << c.name;
    }
}

TEST_F(ButtonTest, HighlightedOnlyWhileTheFingerIsOnIt) {
    window->touchDown({140, 120});
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_EQ(down, 1);
    // x 300 is past the button's right edge at 180, so the highlight goes off while the finger is
    // still down.
    window->touchMove({300, 120});
    EXPECT_FALSE(button->isHighlighted());
    window->touchMove({150, 120});
    EXPECT_TRUE(button->isHighlighted());
    window->touchUp({150, 120});
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(upInside, 1);
}

TEST_F(ButtonTest, DisabledButtonIgnoresTouchesAndPassesThemOn) {
    button->setEnabled(false);
    window->touchDown({140, 120});
    EXPECT_FALSE(button->isHighlighted());
    window->touchUp({140, 120});
    EXPECT_EQ(upInside, 0);
    EXPECT_EQ(down, 0);
    // Both counts at 1 show the disabled button let the down and the up reach the container under
    // it.
    EXPECT_EQ(container->began, 1);
    EXPECT_EQ(container->ended, 1);
}

TEST_F(ButtonTest, TargetActionIsDroppedWithItsTarget) {
    struct Screen {
        int taps = 0;
        void tapped() { ++taps; }
    };
    auto screen = std::make_shared<Screen>();
    button->addTarget(screen, &Screen::tapped, ControlEvent::TouchUpInside);
    window->touchDown({140, 120});
    window->touchUp({140, 120});
    EXPECT_EQ(screen->taps, 1);
    std::weak_ptr<Screen> weak = screen;
    screen.reset();
    // The button held the target only weakly, so releasing the last shared pointer destroys it.
    EXPECT_TRUE(weak.expired());  // the button did not keep it
    window->touchDown({140, 120});
    window->touchUp({140, 120});  // and calling the gone target does nothing
    // 2 shows the button's other actions still fire after its target is gone.
    EXPECT_EQ(upInside, 2);
}

TEST_F(ButtonTest, PerStateContentFallsBackToNormal) {
    auto normal = Image::solid({10, 10}, Color::white());
    auto pressed = Image::solid({10, 10}, Color::black());
    button->setImage(normal);
    button->setImage(pressed, ControlState::Highlighted);
    button->setTitle(std::string("On"), ControlState::Selected);
    button->setTitleColor(Color::black());

    EXPECT_EQ(button->currentTitle(), "OK");
    EXPECT_EQ(button->currentImage(), normal);
    button->setHighlighted(true);
    EXPECT_EQ(button->currentImage(), pressed);
    EXPECT_EQ(button->currentTitle(), "OK");
    button->setHighlighted(false);
    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), "On");
    EXPECT_EQ(button->titleLabel()->text(), "On");
    EXPECT_EQ(button->currentTitleColor(), Color::black());
    EXPECT_EQ(button->accessibilityText(), "On");
    // No title was set for highlighted, so the selected title is used.
    button->setHighlighted(true);  // highlighted + selected falls back to selected
    EXPECT_EQ(button->currentTitle(), "On");
    button->setEnabled(false);
    button->setHighlighted(false);
    button->setSelected(false);
    // With highlighted and selected cleared, the disabled flag alone is left. No disabled title
    // was set, so the title falls back to the normal "OK".
    EXPECT_EQ(button->state(), ControlState::Disabled);
    EXPECT_EQ(button->currentTitle(), "OK");
}

TEST_F(ButtonTest, PlainlyMadeButtonShowsItsTitleAfterLayout) {
    // Made with make_shared rather than construct, so the title label must be attached during
    // layout. For a 100 by 44 frame its centre is expected at (50, 22), within 1 point.
    auto plain = std::make_shared<Button>(Rect(0, 0, 100, 44));
    plain->setTitle(std::string("Go"));
    container->addSubview(plain);
    window->layoutTree();
    ASSERT_EQ(plain->titleLabel()->superview(), plain);
    Rect title = plain->titleLabel()->frame();
    EXPECT_GT(title.width(), 0);
    EXPECT_NEAR(title.midX(), 50, 1);
    EXPECT_NEAR(title.midY(), 22, 1);
}

}  // namespace
