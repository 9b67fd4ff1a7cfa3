/*
 * Tests the order of view controller life-cycle calls across window root changes, animated
 * presentation and dismissal, navigation push and pop, an edge-swipe back gesture, and child
 * containment. Every LoggingController writes its calls into one shared log, and take() drains it,
 * so each expectation covers only the calls made since the previous check. Animated transitions
 * are advanced on the test clock, so "will" calls can be checked before the duration passes and
 * "did" calls after. The window is 320 by 568 points, which is where the frames below come from.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/NavigationController.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "support/PlatformTest.h"

using namespace platform;

namespace {

// Writes every life-cycle call into a shared log as "<name> <call>".
class LoggingController : public ViewController {
public:
    // The title is the controller's name, and the navigation bar's back button shows it; tests
    // find that button by this text.
    LoggingController(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {
        setTitle(name_);
    }
    void viewDidLoad() override { note("didLoad"); }
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }
    // A null parent is logged as "didMoveToNoParent", which is how the pop tests see controllers
    // leave the navigation stack.
    void didMoveToParentViewController(const std::shared_ptr<ViewController>& p) override {
        note(p ? "didMoveToParent" : "didMoveToNoParent");
    }

private:
    void note(const std::string& what) { log_.push_back(name_ + " " + what); }
    std::vector<std::string>& log_;
    std::string name_;
};

class ViewControllerTest : public testsupport::PlatformTest {
protected:
    std::vector<std::string> log;
    std::shared_ptr<Window> window = std::make_shared<Window>();

    std::shared_ptr<LoggingController> make(const std::string& name) {
        return std::make_shared<LoggingController>(log, name);
    }
    // std::exchange returns the collected log and leaves an empty one in its place.
    std::vector<std::string> take() { return std::exchange(log, {}); }
};

using Log = std::vector<std::string>;

}  // namespace

// setRootViewController only loads the view; the appear calls wait for makeKeyAndVisible. Swapping
// the root makes the old controller fully disappear before the new one loads, and takes its view
// out of the window.
TEST_F(ViewControllerTest, WindowShowsItsRootAndSwapsIt) {
    auto a = make("A");
    window->setRootViewController(a);
    EXPECT_EQ(take(), (Log{"A didLoad"}));
    window->makeKeyAndVisible();
    EXPECT_EQ(take(), (Log{"A willAppear", "A didAppear"}));
    EXPECT_EQ(Window::keyWindow(), window);
    EXPECT_EQ(a->view()->frame(), window->bounds());

    auto b = make("B");
    window->setRootViewController(b);
    EXPECT_EQ(take(), (Log{"A willDisappear", "A didDisappear", "B didLoad", "B willAppear", "B didAppear"}));
    EXPECT_EQ(a->view()->superview(), nullptr);
}

// Presenting calls the "will" methods at once, and the "did" methods and completion once
// kPresentDuration has passed. A second present is refused while this one runs. The model frame is
// already final, while the presented frame starts at y=568, the window's bottom edge.
TEST_F(ViewControllerTest, AnimatedPresentAndDismissRunOnTheClockInThePlatformsOrder) {
    auto a = make("A"), b = make("B");
    window->setRootViewController(a);
    window->makeKeyAndVisible();
    take();

    int presented = 0;
    ASSERT_TRUE(a->presentViewController(b, true, [&] { ++presented; }));
    EXPECT_EQ(take(), (Log{"B didLoad", "A willDisappear", "B willAppear"}));
    EXPECT_FALSE(a->presentViewController(make("C"), true));  // one at a time
    EXPECT_EQ(b->view()->frame(), window->bounds());           // the model is at the end at once,
    EXPECT_EQ(b->view()->presentation().frame.minY(), 568);    // the picture slides up from below
    advance(ViewController::kPresentDuration / 2);
    EXPECT_EQ(presented, 0);
    advance(ViewController::kPresentDuration);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(take(), (Log{"B didAppear", "A didDisappear"}));
    EXPECT_EQ(b->view()->frame(), window->bounds());
    EXPECT_EQ(a->presentedViewController(), b);
    EXPECT_EQ(b->presentingViewController(), a);

    int dismissed = 0;
    // Dismissal reverses the order: B's willDisappear comes before A's willAppear, and B's view
    // leaves the window when it ends.
    b->dismissViewController(true, [&] { ++dismissed; });
    EXPECT_EQ(take(), (Log{"B willDisappear", "A willAppear"}));
    advance(ViewController::kPresentDuration + 0.01);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(take(), (Log{"A didAppear", "B didDisappear"}));
    EXPECT_EQ(b->view()->superview(), nullptr);
    EXPECT_EQ(a->presentedViewController(), nullptr);
}

// A message on the window is meant for the user wherever they are: a screen
// presented after it does not cover it. A progress overlay holds only the
// screen it was shown over.
TEST_F(ViewControllerTest, AMessageOnTheWindowStaysInFrontOfAScreenPresentedAfterIt) {
    // Two overlays are shown before B is presented. Afterwards the text message is still the
    // window's last subview, while the progress overlay comes before B's view.
    auto a = make("A"), b = make("B");
    window->setRootViewController(a);
    window->makeKeyAndVisible();
    auto message = Overlay::showOn(window, Overlay::Mode::Text);
    auto progress = Overlay::showOn(window, Overlay::Mode::Progress);
    ASSERT_TRUE(a->presentViewController(b, true));
    advance(ViewController::kPresentDuration);
    const auto& shown = window->subviews();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), message);
    auto at = [&](const std::shared_ptr<View>& v) { return std::find(shown.begin(), shown.end(), v) - shown.begin(); };
    EXPECT_LT(at(progress), at(b->view())) << "the progress overlay is covered";
}

// Under the navigation bar, the root's frame starts at y=64 and is 504 tall, which adds up to the
// window's 568. A push makes the "will" calls at once and the "did" calls and didMoveToParent
// after kTransitionDuration; only then does the old view leave the hierarchy.
TEST_F(ViewControllerTest, NavigationPushAndPopSlideOnTheClock) {
    auto root = make("Root");
    auto nav = std::make_shared<NavigationController>(root);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    EXPECT_EQ(take(), (Log{"Root didLoad", "Root willAppear", "Root didAppear"}));
    EXPECT_EQ(root->navigationController(), nav);
    EXPECT_EQ(root->view()->frame(), Rect(0, 64, 320, 504));

    auto second = make("Second");
    nav->pushViewController(second, true);
    EXPECT_EQ(take(), (Log{"Second didLoad", "Root willDisappear", "Second willAppear"}));
    EXPECT_EQ(nav->topViewController(), second);
    EXPECT_TRUE(nav->isTransitioning());
    advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(take(), (Log{"Root didDisappear", "Second didAppear", "Second didMoveToParent"}));
    EXPECT_EQ(root->view()->superview(), nullptr);
    ASSERT_TRUE(nav->navigationBar()->backButtonView());
    EXPECT_EQ(nav->navigationBar()->backButtonView()->accessibilityText(), "Root");

    auto third = make("Third");
    // An unanimated push adds Third at once. popToRootViewController shrinks the stack to 1
    // immediately, but the "did" and NoParent calls wait for the transition.
    nav->pushViewController(third, false);
    take();
    nav->popToRootViewController(true);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(take(), (Log{"Third willDisappear", "Root willAppear"}));
    advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(take(), (Log{"Third didDisappear", "Root didAppear", "Third didMoveToNoParent", "Second didMoveToNoParent"}));
    EXPECT_EQ(second->navigationController(), nullptr);
    EXPECT_EQ(nav->popViewController(true), nullptr);  // nothing above the root
}

// B is pushed while A's push is still running. After a second, both are on the stack, with B
// appeared and A disappeared. Tapping the back button, titled "A", pops B.
TEST_F(ViewControllerTest, PushDuringATransitionFinishesItFirstAndBackButtonPops) {
    auto root = make("Root");
    auto nav = std::make_shared<NavigationController>(root);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto a = make("A"), b = make("B");
    nav->pushViewController(a, true);
    nav->pushViewController(b, true);
    advance(1);
    take();
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    EXPECT_EQ(b->appearance(), ViewController::Appearance::Appeared);
    EXPECT_EQ(a->appearance(), ViewController::Appearance::Disappeared);

    TestDriver driver(window);
    ASSERT_TRUE(driver.tapText("A"));  // the back button is titled after the controller below
    advance(1);
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_EQ(take(), (Log{"B willDisappear", "A willAppear", "B didDisappear", "A didAppear", "B didMoveToNoParent"}));
}

// A slow 95-point drag from the edge starts a pop and then reverses it. The log shows Root
// appearing and disappearing again and Top reappearing, and Top's frame is back at (0,64).
TEST_F(ViewControllerTest, SwipeFromTheLeftEdgePopsOrSnapsBack) {
    auto root = make("Root"), top = make("Top");
    auto nav = std::make_shared<NavigationController>(root);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    nav->pushViewController(top, false);
    take();
    TestDriver driver(window);

    driver.drag({5, 300}, {100, 300}, 1.0);  // short and slow: the top one stays
    advance(1);
    EXPECT_EQ(nav->topViewController(), top);
    EXPECT_EQ(take(), (Log{"Top willDisappear", "Root willAppear", "Root willDisappear", "Root didDisappear",
                           "Top willAppear", "Top didAppear"}));
    EXPECT_EQ(top->view()->frame(), Rect(0, 64, 320, 504));

    // A 245-point drag over the same time completes the pop, and Top leaves the stack.
    driver.drag({5, 300}, {250, 300}, 1.0);
    advance(1);
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_EQ(take(), (Log{"Top willDisappear", "Root willAppear", "Top didDisappear", "Root didAppear",
                           "Top didMoveToNoParent"}));
}

// A child added to a visible parent loads and appears at once. When the parent disappears, each
// "will" call goes parent then child, and the "did" calls follow in the same order.
TEST_F(ViewControllerTest, ChildrenFollowTheirParentsAppearance) {
    auto parent = make("Parent"), child = make("Child");
    window->setRootViewController(parent);
    window->makeKeyAndVisible();
    take();
    parent->addChildViewController(child);
    parent->view()->addSubview(child->view());
    child->didMoveToParentViewController(parent);
    EXPECT_EQ(take(), (Log{"Child didLoad", "Child willAppear", "Child didAppear", "Child didMoveToParent"}));

    auto other = make("Other");
    window->setRootViewController(other);
    EXPECT_EQ(take(), (Log{"Parent willDisappear", "Child willDisappear", "Parent didDisappear", "Child didDisappear",
                           "Other didLoad", "Other willAppear", "Other didAppear"}));

    // Removal follows the steps of containment in reverse: willMove to no parent, then take the
    // view out, then remove the controller from its parent.
    child->willMoveToParentViewController(nullptr);
    child->view()->removeFromSuperview();
    child->removeFromParentViewController();
    EXPECT_EQ(parent->childViewControllers().size(), 0u);
    EXPECT_EQ(child->parentViewController(), nullptr);
}

// With the bar hidden, the root gets the whole 320 by 568 window. A right bar button item set on
// the root appears in the bar once the bar is shown again. layoutTree is called after each change
// before the frames and bar views are checked.
TEST_F(ViewControllerTest, HiddenBarGivesTheWholeScreen) {
    auto root = make("Root");
    auto nav = std::make_shared<NavigationController>(root);
    window->setRootViewController(nav);
    nav->setNavigationBarHidden(true);
    window->layoutTree();
    EXPECT_TRUE(nav->navigationBar()->isHidden());
    EXPECT_EQ(root->view()->frame(), Rect(0, 0, 320, 568));
    root->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("Edit", [] {}));
    nav->setNavigationBarHidden(false);
    window->layoutTree();
    ASSERT_EQ(nav->navigationBar()->rightViews().size(), 1u);
    EXPECT_EQ(nav->navigationBar()->rightViews()[0]->accessibilityText(), "Edit");
}
