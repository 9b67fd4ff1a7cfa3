/*
 * Tests the view tree by building small trees of tagged views and comparing results by tag. The
 * areas covered are hit testing across hiding, alpha, interaction and transforms; point conversion
 * under scrolled bounds; autoresizing masks as a parent grows; layout that runs once per request;
 * subview order and window membership; and bounds changes that keep the centre. The table-driven
 * tests reset the shared views before each case's change, so no case leaks into the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

class ViewTreeTest : public testsupport::PlatformTest {};

// Tags let the tests name a hit or a listed view by number; the hit table uses 0 for no view, so
// every hit-tested view gets a nonzero tag.
std::shared_ptr<View> box(double x, double y, double w, double h, int tag) {
    auto v = std::make_shared<View>(Rect(x, y, w, h));
    v->setTag(tag);
    return v;
}

// Counts layoutSubviews calls and does no layout itself, so the layout test can check how many
// passes each view received.
class LayoutCounter : public View {
public:
    using View::View;
    int layouts = 0;
    void layoutSubviews() override { ++layouts; }
};

}  // namespace

TEST_F(ViewTreeTest, HitTestingPicksTheFrontMostVisibleInteractiveView) {
    auto root = box(0, 0, 320, 480, 1);
    auto back = box(10, 10, 100, 100, 2);
    auto front = box(50, 50, 100, 100, 3);
    auto inner = box(5, 5, 20, 20, 4);
    root->addSubview(back);
    root->addSubview(front);
    back->addSubview(inner);

    struct Case {
        const char* what;
        std::function<void()> change;
        Point at;
        int expectTag;  // 0: nothing
    };
    // The alpha cases bracket the cut-off: 0.005 counts as invisible and 0.02 as visible, so the
    // threshold lies between them.
    Case cases[] = {
        {"front wins where both are", [] {}, {60, 60}, 3},
        {"child of back", [] {}, {20, 20}, 4},
        {"outside every child", [] {}, {300, 400}, 1},
        {"outside the root", [] {}, {330, 10}, 0},
        {"hidden front is skipped", [&] { front->setHidden(true); }, {60, 60}, 2},
        {"transparent front is skipped", [&] { front->setAlpha(0.005); }, {60, 60}, 2},
        {"non-interactive front is skipped", [&] { front->setUserInteractionEnabled(false); }, {60, 60}, 2},
        {"faint but visible front still hit", [&] { front->setAlpha(0.02); }, {60, 60}, 3},
        {"non-interactive parent hides its children", [&] { back->setUserInteractionEnabled(false); }, {20, 20}, 1},
    };
    for (auto& c : cases) {
        // Restores every flag a case may change; otherwise the hidden-front case would still hide
        // front when the transparent case runs.
        front->setHidden(false);
        front->setAlpha(1);
        front->setUserInteractionEnabled(true);
        back->setUserInteractionEnabled(true);
        c.change();
        auto hit = root->hitTest(c.at);
        // A null result maps to 0, which is what the outside-the-root case expects.
        EXPECT_EQ(hit ? hit->tag() : 0, c.expectTag) << c.what;
    }
}

TEST_F(ViewTreeTest, HitTestingFollowsScrollingAndTransforms) {
    auto root = box(0, 0, 320, 480, 1);
    auto scroller = box(0, 100, 320, 200, 2);
    auto content = box(0, 300, 320, 50, 3);  // below the visible part until scrolled
    root->addSubview(scroller);
    scroller->addSubview(content);
    EXPECT_EQ(root->hitTest({10, 110})->tag(), 2);
    // The bounds origin y of 290 scrolls the content. Root point (10, 115) is 15 into the
    // scroller, or 305 in its bounds, inside content's 300 to 350. Content's origin maps to 300 -
    // 290 + 100 = 110 in root.
    scroller->setBounds(Rect(0, 290, 320, 200));
    EXPECT_EQ(root->hitTest({10, 115})->tag(), 3);
    EXPECT_EQ(content->convertPointTo({0, 0}, root.get()), (Point{0, 110}));

    auto turned = box(100, 300, 100, 20, 4);  // rotated a quarter turn about its centre: now 20 wide, 100 tall
    root->addSubview(turned);
    turned->setTransform(AffineTransform::rotation(M_PI / 2));
    // The rotation is about the centre (150, 310), so the view now spans x 140 to 160 and y 260 to
    // 360. (150, 270) falls inside it, (110, 310) falls outside, and the centre maps back to local
    // (50, 10).
    EXPECT_EQ(root->hitTest({150, 270})->tag(), 4);
    EXPECT_EQ(root->hitTest({110, 310})->tag(), 1);
    Point p = turned->convertPointFrom({150, 310}, root.get());
    EXPECT_NEAR(p.x, 50, 1e-9);
    EXPECT_NEAR(p.y, 10, 1e-9);
}

TEST_F(ViewTreeTest, AutoresizingFollowsTheSuperviewsSize) {
    struct Case {
        Autoresizing mask;
        Rect expect;  // child at (10, 20, 100, 50) in a 320 x 480 parent that grows to 400 x 580
    };
    using A = Autoresizing;
    // The parent grows by 80 wide and 100 tall, and each flexible part takes a share in proportion
    // to its size. Top margin 20 and height 50 split 100 as 20/70 and 50/70. Left margin 10 and
    // right margin 210 split 80 as 10/220 and 210/220. A flexible bottom margin alone absorbs
    // everything, so the frame stays put.
    Case cases[] = {
        {A::None, Rect(10, 20, 100, 50)},
        {A::FlexibleWidth, Rect(10, 20, 180, 50)},
        {A::FlexibleLeftMargin, Rect(90, 20, 100, 50)},
        {A::FlexibleHeight | A::FlexibleTopMargin, Rect(10, 20 + 100.0 * 20 / 70, 100, 50 + 100.0 * 50 / 70)},
        {A::FlexibleLeftMargin | A::FlexibleRightMargin, Rect(10 + 80.0 * 10 / 220, 20, 100, 50)},
        {A::FlexibleBottomMargin, Rect(10, 20, 100, 50)},
    };
    for (auto& c : cases) {
        auto parent = box(0, 0, 320, 480, 0);
        auto child = box(10, 20, 100, 50, 0);
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame(Rect(0, 0, 400, 580));
        Rect f = child->frame();
        EXPECT_NEAR(f.minX(), c.expect.minX(), 1e-9) << unsigned(c.mask);
        EXPECT_NEAR(f.minY(), c.expect.minY(), 1e-9) << unsigned(c.mask);
        EXPECT_NEAR(f.width(), c.expect.width(), 1e-9) << unsigned(c.mask);
        EXPECT_NEAR(f.height(), c.expect.height(), 1e-9) << unsigned(c.mask);
    }
}

TEST_F(ViewTreeTest, LayoutRunsOnceForEachRequestTopDown) {
    auto window = std::make_shared<Window>();
    auto outer = std::make_shared<LayoutCounter>(Rect(0, 0, 100, 100));
    auto inner = std::make_shared<LayoutCounter>(Rect(0, 0, 10, 10));
    window->addSubview(outer);
    outer->addSubview(inner);
    // The first pass lays out every view once; the second has no pending request, so nothing runs.
    window->layoutTree();
    EXPECT_EQ(outer->layouts, 1);
    EXPECT_EQ(inner->layouts, 1);
    window->layoutTree();
    EXPECT_EQ(outer->layouts, 1);

    // Two requests before one pass give one layout, and only inner's count rises: a child's
    // request does not lay out its parent.
    inner->setNeedsLayout();
    inner->setNeedsLayout();
    window->layoutTree();
    EXPECT_EQ(outer->layouts, 1);
    EXPECT_EQ(inner->layouts, 2);

    outer->setFrame(Rect(0, 0, 200, 100));  // a size change asks for layout
    outer->setFrame(Rect(5, 0, 200, 100));  // a move does not
    window->layoutTree();
    EXPECT_EQ(outer->layouts, 2);
}

TEST_F(ViewTreeTest, TreeEditsKeepOrderAndWindow) {
    auto window = std::make_shared<Window>();
    EXPECT_EQ(window->frame(), Rect(0, 0, 320, 568));
    auto a = box(0, 0, 1, 1, 1), b = box(0, 0, 1, 1, 2), c = box(0, 0, 1, 1, 3);
    window->addSubview(a);
    window->addSubview(b);
    window->insertSubviewBelow(c, b);
    auto tags = [&] {
        std::vector<int> t;
        for (auto& v : window->subviews()) t.push_back(v->tag());
        return t;
    };
    EXPECT_EQ(tags(), (std::vector<int>{1, 3, 2}));
    window->sendSubviewToBack(b);
    EXPECT_EQ(tags(), (std::vector<int>{2, 1, 3}));
    // a is already a subview, so it is moved rather than added twice; index 3 of the three views
    // puts it last.
    window->insertSubview(a, 3);
    EXPECT_EQ(tags(), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(a->window(), window);
    a->removeFromSuperview();
    // After removal, viewWithTag still finds c among the views that remain.
    EXPECT_EQ(a->window(), nullptr);
    EXPECT_EQ(window->viewWithTag(3), c);
}

TEST_F(ViewTreeTest, CentreBoundsAndSizeToFit) {
    auto v = box(10, 10, 100, 40, 0);
    // A 100 x 40 frame centred on (100, 100) has its origin at (50, 80).
    v->setCenter({100, 100});
    EXPECT_EQ(v->frame(), Rect(50, 80, 100, 40));
    // Centre (100, 100) with size 60 x 20 gives origin (70, 90).
    v->setBounds(Rect(0, 0, 60, 20));  // keeps the centre
    EXPECT_EQ(v->frame(), Rect(70, 90, 60, 20));
    auto label = std::make_shared<Label>(Rect(0, 0, 0, 0), "Hello");
    // Only lower bounds are checked, since the fitted size depends on the font's metrics.
    label->sizeToFit();
    EXPECT_GT(label->frame().width(), 20);
    EXPECT_GT(label->frame().height(), 10);
}
