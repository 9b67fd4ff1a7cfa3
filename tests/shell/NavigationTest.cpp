/*
 * Drives the launched shell through its navigation: screens pushed through the VLController
 * singleton onto the root navigation stack, the swipe-back gesture, back buttons, a presented
 * stack and the screen bar's layout. Each test calls launch() first, builds
 * PlaceholderViewController screens with screen(), and after each animated step calls settle() so
 * the driver's clock has run past the transition before anything is checked.
 */
#include "kit/BaseNavigationViewController.h"
#include "kit/BaseViewController.h"
#include "shell/ShellTestSupport.h"
#include "support/app/PlaceholderViewController.h"

using shelltest::ShellTest;

class NavigationTest : public ShellTest {
protected:
    static std::shared_ptr<PlaceholderViewController> screen(const std::string& title) {
        auto s = std::make_shared<PlaceholderViewController>();
        s->setTitle(title);
        return s;
    }
    // Advancing 0.05 s beyond the transition's length lets an animated push or pop end before the
    // next check.
    void settle() { driver->advance(platform::NavigationController::kTransitionDuration + 0.05); }
    // A swipe from the left edge across most of the screen.
    void swipeBack() { driver->drag({2, 300}, {300, 300}, 0.3, 10); settle(); }
};

TEST_F(NavigationTest, ScreenPushedThroughTheSingletonCoversTheWholeShell) {
    launch();
    // The charts tab: the messages tab offers the login screen when nobody is signed in.
    ASSERT_TRUE(driver->tapText("Charts"));
    auto detail = screen("Detail");
    VLController::sharedInstance().pushViewController(detail);
    settle();
    EXPECT_TRUE(detail->isVisible());
    // Pushed through the singleton, the screen lands above the whole tab shell, so the shell and
    // its tab bar are expected to be off screen.
    EXPECT_FALSE(shell()->isVisible());
    EXPECT_EQ(driver->findByText("Messages"), nullptr) << "the tab bar is covered";
    EXPECT_TRUE(driver->findByText("Detail"));
}

TEST_F(NavigationTest, SwipeBackBeginsOnlyAboveTheFirstScreenOnceItHasAppeared) {
    launch();
    auto root = VLController::sharedInstance().rootNavigationController();
    swipeBack();  // on the first screen: nothing
    EXPECT_EQ(root->viewControllers().size(), 1u);
    EXPECT_TRUE(shell()->isVisible());

    auto detail = screen("Detail");
    VLController::sharedInstance().pushViewController(detail, true);
    auto nav = std::dynamic_pointer_cast<BaseNavigationViewController>(root);
    // Right after an animated push the navigation controller has not yet recorded the screen as
    // shown, and the swipe gesture refuses to begin until settle() lets it finish appearing.
    EXPECT_EQ(nav->currentShowVC(), nullptr) << "still sliding in";
    EXPECT_FALSE(nav->gestureRecognizerShouldBegin(*nav->interactivePopGestureRecognizer()));
    settle();
    EXPECT_EQ(nav->currentShowVC(), detail);
    swipeBack();
    EXPECT_EQ(root->viewControllers().size(), 1u);
    EXPECT_TRUE(shell()->isVisible());
    // After the swipe pops the screen, the recorded shown screen is cleared again.
    EXPECT_EQ(nav->currentShowVC(), nullptr);
}

TEST_F(NavigationTest, BackButtonPopsReturnsToRootOrDismissesAPresentedStack) {
    launch();
    auto root = VLController::sharedInstance().rootNavigationController();
    auto first = screen("First"), second = screen("Second"), third = screen("Third");
    // Pushed without animation, so no settle is needed; calling view() loads each screen's view
    // before its back button is used.
    for (auto& s : {first, second, third}) {
        VLController::sharedInstance().pushViewController(s, false);
        s->view();
    }
    // The back button is unhidden so the driver can tap it; from three screens deep one tap leaves
    // the second on top.
    third->backButton()->setHidden(false);
    ASSERT_TRUE(driver->tap(third->backButton()));
    settle();
    EXPECT_EQ(root->topViewController(), second);

    // After makeReturnToRoot, back from the second screen pops straight to the root, leaving a
    // stack of one.
    second->makeReturnToRoot();
    second->backButton()->setHidden(false);
    ASSERT_TRUE(driver->tap(second->backButton()));
    settle();
    EXPECT_EQ(root->viewControllers().size(), 1u);

    // The first screen of a presented stack: back takes the whole stack away.
    auto login = screen("Login");
    auto presented = platform::construct<BaseNavigationViewController>(login);
    presented->setNavigationBarHidden(true);
    ASSERT_TRUE(shell()->presentViewController(presented, false));
    login->backButton()->setHidden(false);
    // The loading overlay is up when back is tapped; the tap still reaches the bar and hides the
    // overlay before the stack is dismissed.
    login->showLoadingWindow();
    EXPECT_TRUE(login->isLoadingWindowShowing());
    ASSERT_TRUE(driver->tap(login->backButton())) << "the overlay lets touches through the bar";
    EXPECT_FALSE(login->isLoadingWindowShowing());
    // The dismissal animates for kPresentDuration, so the presented stack is gone only after that
    // time.
    driver->advance(platform::ViewController::kPresentDuration + 0.05);
    EXPECT_EQ(shell()->presentedViewController(), nullptr);
    EXPECT_TRUE(shell()->isVisible());
}

TEST_F(NavigationTest, ScreenBarHasItsParts) {
    launch();
    auto s = screen("Title");
    VLController::sharedInstance().pushViewController(s, false);
    s->setTVTitle("Shown title");
    // On the 320 by 568 window the bar is 64 points tall: 20 above the 44-point row that holds a
    // 50-wide back button and a title 320 - 50 - 50 = 220 wide.
    EXPECT_EQ(s->navBar()->frame(), platform::Rect(0, 0, 320, 64));
    EXPECT_EQ(s->backButton()->frame(), platform::Rect(0, 20, 50, 44));
    EXPECT_EQ(s->titleLabel()->frame(), platform::Rect(50, 20, 220, 44));
    EXPECT_TRUE(driver->findByText("Shown title"));
    auto overlay = s->view()->viewWithTag(BaseViewController::kLoadingWindowTag);
    ASSERT_TRUE(overlay);
    // The overlay covers everything under the bar, 568 - 64 = 504 points tall, and takes no
    // touches while idle.
    EXPECT_EQ(overlay->frame(), platform::Rect(0, 64, 320, 568 - 64));
    EXPECT_FALSE(overlay->isUserInteractionEnabled());

    auto right = platform::construct<platform::Button>(platform::Rect(270, 20, 50, 44), "Edit");
    s->addNavBarRightButton(right);
    s->showLoadingWindow();
    // Waiting the full fade leaves the overlay fully shown before checking that the bar's right
    // button still answers.
    driver->advance(BaseViewController::kOverlayFadeSeconds);
    EXPECT_TRUE(driver->tap(right)) << "the bar stays above the overlay";
    s->hideLoadingWindow();
    // The extra 0.01 s passes the end of the fade-out, after which the overlay is hidden.
    driver->advance(BaseViewController::kOverlayFadeSeconds + 0.01);
    EXPECT_TRUE(overlay->isHidden());
}
