/*
 * Tests ScrollView inside a Window, with finger drags sent to the window in steps. It checks that
 * the offset follows the finger and settles within the range that insets widen, and that a
 * narrower inset pulls the offset back unless a touch holds it. It also covers the delegate and
 * observer callbacks, scrolling a rect into view or to the top, the end of an animated offset and
 * paging. The fixture's 320 x 400 view over 1000-tall content gives an offset range of 0 to 600.
 */
#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

#include "platform/ui/Window.h"
#include "FingerTouches.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

// Records the delegate calls in order. "end+settle" marks a drag that ends while still moving,
// "end" one that stops at once.
struct RecordingScrollDelegate : ScrollViewDelegate {
    std::vector<std::string> calls;
    void scrollViewDidScroll(ScrollView&) override { calls.push_back("scroll"); }
    void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("begin"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        calls.push_back(decelerate ? "end+settle" : "end");
    }
};

class ScrollViewTest : public testsupport::PlatformTest {
protected:
    // The view is added to a window and laid out so that touches sent to the window find it at its
    // frame.
    void SetUp() override {
        PlatformTest::SetUp();
        window = std::make_shared<Window>();
        scroll = std::make_shared<ScrollView>(Rect(0, 0, 320, 400));
        scroll->setContentSize({320, 1000});
        window->addSubview(scroll);
        window->layoutTree();
    }
    // A finger drag in window points, in small steps.
    void drag(Point from, Point to, int steps = 10) { fingertouches::drag(*window, from, to, steps); }
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;
};

// Moving the finger 200 points up moves the offset from 0 to 200, and lifting the finger ends the
// drag.
TEST_F(ScrollViewTest, DragMovesTheContentWithTheFinger) {
    drag({160, 300}, {160, 100});
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 200);
    EXPECT_FALSE(scroll->isDragging());
}

TEST_F(ScrollViewTest, OffsetSettlesInsideTheRangeWhenTheFingerLifts) {
    struct Case {
        const char* name;
        double startY, fromY, toY;
        bool bounces;
        double restY;
    };
    // In the third case, starting at 100 and moving the finger 50 up rests at 150. In the second,
    // starting at 600 and pushing 250 further settles back at the maximum of 600. Pulling down
    // from 0 settles at 0, and only with bouncing does the offset go below 0 on the way.
    const Case cases[] = {
        {"pulled past the top", 0, 100, 250, true, 0},
        {"pushed past the end", 600, 300, 50, true, 600},
        {"inside the range stays", 100, 300, 250, true, 150},
        {"no bounce at the top", 0, 100, 250, false, 0},
    };
    for (const auto& c : cases) {
        scroll->setBounces(c.bounces);
        scroll->setContentOffset({0, c.startY});
        double lowest = 1e9;
        // The observer keeps the lowest offset seen during the drag, to tell whether it went past
        // the top edge.
        auto token = scroll->observeContentOffset([&](ScrollView& s) { lowest = std::min(lowest, s.contentOffset().y); });
        drag({160, c.fromY}, {160, c.toY});
        EXPECT_DOUBLE_EQ(scroll->contentOffset().y, c.restY) << c.name;
        if (c.bounces && c.restY == 0) {
            EXPECT_LT(lowest, 0) << c.name << ": the drag pulls past the edge";
        }
        if (!c.bounces) {
            EXPECT_GE(lowest, 0) << c.name << ": never past the edge";
        }
    }
}

TEST_F(ScrollViewTest, InsetsWidenTheRange) {
    // The minimum offset is minus the top inset, -64. The maximum is the content height plus the
    // bottom inset minus the view height: 1000 + 50 - 400 = 650.
    scroll->setContentInset({64, 0, 50, 0});
    EXPECT_EQ(scroll->minimumContentOffset(), (Point{0, -64}));
    EXPECT_EQ(scroll->maximumContentOffset(), (Point{0, 1000 + 50 - 400}));
    // Content shorter than the view rests at the top.
    scroll->setContentSize({320, 100});
    // When content is shorter than the view, the maximum falls to the minimum, so any offset
    // clamps to -64.
    EXPECT_EQ(scroll->maximumContentOffset(), (Point{0, -64}));
    EXPECT_EQ(scroll->clampedOffset({0, 300}), (Point{0, -64}));
}

// A refresh header shows itself by widening the top inset and hides by
// narrowing it again: the content then settles back, unless a finger holds it.
TEST_F(ScrollViewTest, NarrowerInsetsPullTheOffsetBackUnlessAFingerHoldsIt) {
    // With no touch down, narrowing the top inset from 65 to 0 moves the offset from -65 to 0 at
    // once.
    scroll->setContentInset({65, 0, 0, 0});
    scroll->setContentOffset({0, -65});
    scroll->setContentInset({});
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);

    scroll->setContentInset({65, 0, 0, 0});
    scroll->setContentOffset({0, -65});
    // Holding a finger down and dragging it 50 down keeps the offset where it is; the settle waits
    // for touchUp.
    window->touchDown({160, 100});
    window->touchMove({160, 150});
    scroll->setContentInset({});
    EXPECT_LT(scroll->contentOffset().y, 0) << "held by the finger";
    window->touchUp({160, 150});
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
}

TEST_F(ScrollViewTest, DelegateAndObserversHearTheDrag) {
    auto delegate = std::make_shared<RecordingScrollDelegate>();
    scroll->setDelegate(delegate);
    int sizeChanges = 0;
    auto sizeToken = scroll->observeContentSize([&](ScrollView&) { ++sizeChanges; });
    // A two-step drag gives at least a begin, one scroll and an end.
    drag({160, 300}, {160, 200}, 2);
    ASSERT_GE(delegate->calls.size(), 3u);
    EXPECT_EQ(delegate->calls.front(), "begin");
    EXPECT_NE(std::find(delegate->calls.begin(), delegate->calls.end(), "end"), delegate->calls.end());
    EXPECT_GE(std::count(delegate->calls.begin(), delegate->calls.end(), "scroll"), 1);

    scroll->setContentSize({320, 2000});
    // Resetting the token ends that observation, so only the change to 2000 is counted.
    sizeToken.reset();
    scroll->setContentSize({320, 3000});
    EXPECT_EQ(sizeChanges, 1);
    // The delegate is held weakly.
    std::weak_ptr<RecordingScrollDelegate> weak = delegate;
    delegate.reset();
    EXPECT_TRUE(weak.expired());
    // This drag runs after the delegate is gone.
    drag({160, 300}, {160, 200});
}

TEST_F(ScrollViewTest, ScrollRectToVisibleAndToTop) {
    // To show the rect from 700 to 750 in a view 400 tall, its bottom edge must sit at the view's
    // bottom: 750 - 400 = 350.
    scroll->scrollRectToVisible(Rect(0, 700, 320, 50), false);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 350);
    scroll->scrollRectToVisible(Rect(0, 360, 320, 50), false);  // already visible: stays
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 350);
    scroll->setContentInset({20, 0, 0, 0});
    // The top is minus the top inset, -20. With scrollsToTop off the call returns false and leaves
    // the offset unchanged.
    EXPECT_TRUE(scroll->scrollToTop());
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, -20);
    scroll->setScrollsToTop(false);
    scroll->setContentOffset({0, 100});
    EXPECT_FALSE(scroll->scrollToTop());
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 100);
}

TEST_F(ScrollViewTest, AnimatedOffsetEndsAfterTheAnimation) {
    struct EndDelegate : ScrollViewDelegate {
        int ended = 0;
        void scrollViewDidEndScrollingAnimation(ScrollView&) override { ++ended; }
    };
    auto delegate = std::make_shared<EndDelegate>();
    scroll->setDelegate(delegate);
    // contentOffset reports the target at once. The delegate hears the animation end only after
    // the fixture's clock moves on 0.5.
    scroll->setContentOffset({0, 300}, true);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 300);  // the model value at once
    EXPECT_EQ(delegate->ended, 0);
    advance(0.5);
    EXPECT_EQ(delegate->ended, 1);
}

TEST_F(ScrollViewTest, PagingTurnsToTheNearestPage) {
    // Content of 960 is three pages of 320. A 140-point drag is more than a third of a page (about
    // 107) and turns to page 1, while 60 back falls short and stays.
    scroll->setContentSize({960, 400});
    scroll->setPagingEnabled(true);
    drag({300, 200}, {160, 200});  // 140 of 320: more than a third
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 320);
    drag({100, 200}, {160, 200});  // 60 back: not enough
    EXPECT_DOUBLE_EQ(scroll->contentOffset().x, 320);
}

}  // namespace
