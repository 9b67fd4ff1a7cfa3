/*
 * Tests how a Window delivers touches and how gesture recognizers take them over, using a parent
 * TouchLog that keeps its touches and a child TouchLog inside it that passes them on. Every
 * TouchLog appends "<name> <phase>" to a shared log, so each test can check both which views saw a
 * touch and in what order. Recognizers are attached to the parent or the child, and timing is
 * driven by advance() on the test clock, so durations, double-tap gaps and velocities are exact.
 * Some tests use their own fresh window instead of the fixture's.
 */
#include <gtest/gtest.h>

#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"
#include "FingerTouches.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

// Records the touch phases it sees, optionally keeping them from its superview.
class TouchLog : public View {
public:
    // With consume set, a phase is logged but not passed to View's base handler, which stops it
    // from reaching the superview. With control set, handlesOwnTaps returns true, which keeps tap
    // recognizers on ancestors from firing (see the controls test).
    TouchLog(Rect frame, std::vector<std::string>& log, std::string name, bool consume = false, bool control = false)
        : View(frame), log_(log), name_(std::move(name)), consume_(consume), control_(control) {}
    void touchesBegan(const Touch& t) override { note("began", t); }
    void touchesMoved(const Touch& t) override { note("moved", t); }
    void touchesEnded(const Touch& t) override { note("ended", t); }
    void touchesCancelled(const Touch& t) override { note("cancelled", t); }
    bool handlesOwnTaps() const override { return control_; }
    // This is where the latest touch was, in this view's own coordinates, even when the finger is
    // outside the view's bounds.
    Point last;

private:
    void note(const char* phase, const Touch& t) {
        log_.push_back(name_ + " " + phase);
        last = t.locationIn(this);
        if (consume_) return;
        // Forwarding to View's base handler is what carries each phase on to the superview, which
        // is why every "child" entry in the log is followed by a "parent" one.
        if (std::string(phase) == "began") View::touchesBegan(t);
        else if (std::string(phase) == "moved") View::touchesMoved(t);
        else if (std::string(phase) == "ended") View::touchesEnded(t);
        else View::touchesCancelled(t);
    }
    std::vector<std::string>& log_;
    std::string name_;
    bool consume_, control_;
};

class TouchAndGestureTest : public testsupport::PlatformTest {
protected:
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::vector<std::string> log;
    // The parent covers window (0,100) to (320,400) and consumes its touches, so the chain ends
    // with it. The child sits at (20,20) inside it, which is window (20,120) to (120,220), so a
    // touch at window (50,150) hits the child.
    std::shared_ptr<TouchLog> parent = std::make_shared<TouchLog>(Rect(0, 100, 320, 300), log, "parent", true);
    std::shared_ptr<TouchLog> child = std::make_shared<TouchLog>(Rect(20, 20, 100, 100), log, "child");

    void SetUp() override {
        PlatformTest::SetUp();
        window->addSubview(parent);
        parent->addSubview(child);
    }
    void tap(Point p) { fingertouches::tap(*window, p); }
};

}  // namespace

// The touch stays with the child after the finger leaves it. Window (400,150) minus the child's
// origin (20,120) gives (380,30).
TEST_F(TouchAndGestureTest, TouchesGoToTheHitViewAndUpItsChain) {
    window->touchDown({50, 150});
    window->touchMove({55, 150});
    window->touchMove({400, 150});  // the same view keeps the touch when the finger leaves it
    window->touchUp({400, 150});
    EXPECT_EQ(log, (std::vector<std::string>{"child began", "parent began", "child moved", "parent moved",
                                             "child moved", "parent moved", "child ended", "parent ended"}));
    EXPECT_EQ(child->last, (Point{380, 30}));
    EXPECT_FALSE(window->isTouching());
}

// The parent's recognizer fires on a touch that hit the child. Recognizing then cancels the touch
// in both views. Window (50,150) minus the parent's origin (0,100) is (50,50).
TEST_F(TouchAndGestureTest, TapRecogniserFiresAndCancelsTheViewsTouch) {
    int taps = 0;
    auto recognizer = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& g) {
        ++taps;
        EXPECT_EQ(g.state(), GestureRecognizer::State::Ended);
        Point p = g.locationInView(parent.get());
        EXPECT_EQ(p, (Point{50, 50}));
    });
    parent->addGestureRecognizer(recognizer);
    tap({50, 150});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"child began", "parent began", "child cancelled", "parent cancelled"}));

    log.clear();
    window->touchDown({50, 150});
    // A move of 40 points makes the tap fail, so the views get a normal "ended" instead of
    // "cancelled".
    window->touchMove({90, 150});  // too far for a tap
    window->touchUp({90, 150});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(log.back(), "parent ended");

    // With cancelling turned off, a recognized tap leaves the views to end normally. advance(1)
    // puts a second of clock time between this tap and the previous touches.
    recognizer->setCancelsTouchesInView(false);
    log.clear();
    advance(1);
    tap({50, 150});
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(log.back(), "parent ended");
}

// The button covers window (200,120) to (260,160), so a tap at (230,140) hits it. Because it
// handles its own taps, the parent's recognizer stays silent. Because it consumes its touches, the
// parent logs nothing either.
TEST_F(TouchAndGestureTest, ControlsKeepTheirTapsFromAncestorsRecognisers) {
    auto button = std::make_shared<TouchLog>(Rect(200, 20, 60, 40), log, "button", true, true);
    parent->addSubview(button);
    int taps = 0;
    parent->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; }));
    tap({230, 140});
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"button began", "button ended"}));
    advance(1);
    tap({50, 150});
    EXPECT_EQ(taps, 1);
}

// Taps 0.2 s and about 2 points apart make one double tap; taps 0.5 s apart do not.
TEST_F(TouchAndGestureTest, DoubleTapNeedsTwoQuickTapsInOnePlace) {
    int doubles = 0;
    auto twice = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++doubles; });
    twice->setNumberOfTapsRequired(2);
    child->addGestureRecognizer(twice);
    tap({50, 150});
    advance(0.2);
    tap({52, 151});
    EXPECT_EQ(doubles, 1);
    advance(1);
    tap({50, 150});
    advance(0.5);  // too slow
    tap({50, 150});
    EXPECT_EQ(doubles, 1);
}

// Each pair of taps on a fresh window: only two taps close in time and place
// make a double tap, and only then does the second touch count two taps.
TEST_F(TouchAndGestureTest, TapsFarApartInTimeOrPlaceAreNoDoubleTap) {
    struct Case { const char* name; double pause; Point second; int doubles; };
    const Case cases[] = {
        {"quick, close", 0.2, {52, 151}, 1},
        {"quick, at the edge of the place", 0.34, {50 + 12, 150 + 16}, 1},
        {"slow", 0.5, {50, 150}, 0},
        {"far", 0.1, {50 + 15, 150 + 15}, 0},
        {"far and slow", 2, {200, 300}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto freshWindow = std::make_shared<Window>();
        std::vector<std::string> ignored;
        auto area = std::make_shared<TouchLog>(Rect(0, 100, 320, 300), ignored, "area", true);
        freshWindow->addSubview(area);
        int doubles = 0;
        auto twice = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++doubles; });
        twice->setNumberOfTapsRequired(2);
        area->addGestureRecognizer(twice);
        advance(10);
        freshWindow->touchDown({50, 150});
        freshWindow->touchUp({50, 150});
        advance(c.pause);
        freshWindow->touchDown(c.second);
        freshWindow->touchUp(c.second);
        EXPECT_EQ(doubles, c.doubles);
    }
}

// The press has not begun after 0.4 s but has after 0.6 s, so its duration lies in between. Once
// it begins, it cancels the views' touch, and the log ends with "parent cancelled".
TEST_F(TouchAndGestureTest, LongPressBeginsAfterItsDurationOnTheClock) {
    std::vector<GestureRecognizer::State> states;
    auto press = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) { states.push_back(g.state()); });
    child->addGestureRecognizer(press);
    window->touchDown({50, 150});
    advance(0.4);
    EXPECT_TRUE(states.empty());
    advance(0.2);
    EXPECT_EQ(states, (std::vector{GestureRecognizer::State::Began}));
    window->touchMove({60, 150});
    window->touchUp({60, 150});
    EXPECT_EQ(states, (std::vector{GestureRecognizer::State::Began, GestureRecognizer::State::Changed,
                                   GestureRecognizer::State::Ended}));
    EXPECT_EQ(log.back(), "parent cancelled");

    states.clear();
    window->touchDown({50, 150});
    // Lifting the finger after 0.3 s ends the press before its duration, and a further second of
    // clock time still reports no state.
    advance(0.3);
    window->touchUp({50, 150});  // lifted early
    advance(1);
    EXPECT_TRUE(states.empty());
}

// A 5-point move is below the threshold and reports nothing. At x=70 the pan begins with
// translation (20,0) from the touch-down point. The next move adds 10 points in 0.01 s, which
// gives an x velocity of 1000 points per second. In the log, the child's first move at index 2
// comes before the pan; the move that starts the pan cancels the child's touch at index 4.
TEST_F(TouchAndGestureTest, PanReportsTranslationAndVelocityAfterItsThreshold) {
    std::vector<Point> translations;
    GestureRecognizer::State last{};
    Point velocity;
    auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) {
        auto& p = static_cast<PanGestureRecognizer&>(g);
        translations.push_back(p.translationInView(parent.get()));
        velocity = p.velocityInView(parent.get());
        last = g.state();
    });
    parent->addGestureRecognizer(pan);
    window->touchDown({50, 150});
    advance(0.01);
    window->touchMove({55, 150});
    EXPECT_TRUE(translations.empty());
    advance(0.01);
    window->touchMove({70, 150});
    advance(0.01);
    window->touchMove({80, 160});
    window->touchUp({80, 160});
    ASSERT_EQ(translations.size(), 3u);
    EXPECT_EQ(translations[0], (Point{20, 0}));
    EXPECT_EQ(translations[1], (Point{30, 10}));
    EXPECT_EQ(last, GestureRecognizer::State::Ended);
    EXPECT_NEAR(velocity.x, 1000, 1);
    EXPECT_EQ(log[0], "child began");
    EXPECT_EQ(log[2], "child moved");
    EXPECT_EQ(log[4], "child cancelled");  // the pan took the touch over
}

// (5,300) is near the window's left edge and outside the child, so only the edge pan sees it. At
// (100,150) the touch hits the child, away from the edge. There a 60-point leftward move in 0.1 s
// is a swipe, while the same move over 0.8 s is too slow.
TEST_F(TouchAndGestureTest, EdgePanStartsOnlyAtTheLeftEdgeAndSwipeNeedsSpeed) {
    int edges = 0, swipes = 0;
    auto edge = std::make_shared<ScreenEdgePanGestureRecognizer>([&](GestureRecognizer& g) {
        if (g.state() == GestureRecognizer::State::Began) ++edges;
    });
    parent->addGestureRecognizer(edge);
    auto swipe = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { ++swipes; });
    swipe->setDirection(SwipeGestureRecognizer::Direction::Left);
    child->addGestureRecognizer(swipe);

    window->touchDown({5, 300});
    window->touchMove({40, 302});
    window->touchUp({60, 302});
    EXPECT_EQ(edges, 1);

    window->touchDown({100, 150});
    advance(0.1);
    window->touchMove({40, 152});
    window->touchUp({40, 152});
    EXPECT_EQ(edges, 1);
    EXPECT_EQ(swipes, 1);

    window->touchDown({100, 150});
    advance(0.8);  // too slow for a swipe
    window->touchMove({40, 152});
    window->touchUp({40, 152});
    EXPECT_EQ(swipes, 1);
}
