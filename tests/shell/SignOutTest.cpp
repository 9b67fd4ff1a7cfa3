// Signing out from the settings screen, as a desktop user does it: clicks
// and the wheel as SDL events in the program's window.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "account/LoginViewController.h"
#include "account/VLPersonalViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "services/UserManager.h"
#include "settings/MoreSectionViewController.h"
#include "shell/ShellTestSupport.h"
#include "standin/AccountService.h"
#include "support/EmailSignIn.h"
#include "support/window/WindowEvents.h"
#include "support/window/WindowPixels.h"

namespace {

constexpr std::size_t kPersonalIndex = 4;

class SignOutTest : public shelltest::ShellTest {
protected:
    std::string language() const override { return "zh-Hans"; }
    void SetUp() override {
        ShellTest::SetUp();
        UserManager::closeForRelaunch();
        VLPersonalViewController::resetLoginOfferForTesting();
        server.account().addUser("ann@example.com", "secret1", "101", "tok-101");
        launch();
        events = std::make_unique<testsupport::WindowEvents>(delegate->window());
        ASSERT_TRUE(events->isOpen()) << SDL_GetError();
    }
    void TearDown() override {
        events.reset();
        UserManager::closeForRelaunch();
        ShellTest::TearDown();
    }

    void settle(double seconds) {
        for (int i = 0; i < int(seconds * 20); ++i) {
            advance(0.05);
            pumpUntil([] { return false; }, 0.001);
            events->host().pumpEvents();
        }
    }
    void click(const std::shared_ptr<platform::View>& view) {
        ASSERT_TRUE(view);
        auto b = view->bounds();
        auto p = view->convertPointTo({b.midX(), b.midY()}, nullptr);
        events->click(p.x, p.y);
    }
    void clickTab(std::size_t index) { click(driver->findByTag(WexTabBarController::kItemTagBase + int(index))); }

    static bool onScreen(const std::shared_ptr<platform::ViewController>& screen) {
        return screen && screen->isViewLoaded() && screen->view()->window();
    }
    // The login gate over the shell, if one is presented.
    static std::shared_ptr<LoginViewController> gate() {
        auto root = VLController::sharedInstance().rootNavigationController();
        auto nav = root ? std::dynamic_pointer_cast<platform::NavigationController>(root->presentedViewController())
                        : nullptr;
        return nav && !nav->viewControllers().empty()
                   ? std::dynamic_pointer_cast<LoginViewController>(nav->viewControllers().front())
                   : nullptr;
    }
    std::shared_ptr<platform::ViewController> gateScreen() const {
        auto root = VLController::sharedInstance().rootNavigationController();
        return root ? root->presentedViewController() : nullptr;
    }

    std::unique_ptr<testsupport::WindowEvents> events;
};

}  // namespace

// Twenty sign-outs in one run: each ends the same way, on the login gate once
// the settings screen has gone (never the two across each other), and with the
// gate closed every tab answers a click.
TEST_F(SignOutTest, EverySignOutEndsOnTheLoginGateAfterTheSettingsScreenHasGoneAndEveryTabAnswers) {
    auto root = VLController::sharedInstance().rootNavigationController();
    ASSERT_TRUE(root);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("sign-out " + std::to_string(round + 1));
        ASSERT_TRUE(testsupport::signInWithEmail("ann@example.com", "secret1",
                                                 [this](const std::function<bool()>& pred) { return pumpUntil(pred); }));
        clickTab(kPersonalIndex);
        settle(0.5);
        ASSERT_EQ(shell()->selectedIndex(), kPersonalIndex);
        click(driver->findByTag(VLPersonalViewController::kSettingsButtonTag));
        settle(1);
        auto more = std::dynamic_pointer_cast<MoreSectionViewController>(root->topViewController());
        ASSERT_TRUE(more) << "the settings screen did not open";
        auto list = more->moreTbv();
        auto b = list->bounds();
        auto middle = list->convertPointTo({b.midX(), b.midY()}, nullptr);
        events->wheel(middle.x, middle.y, -20);
        settle(0.5);
        click(driver->findByTag(MoreSectionViewController::kLogoutButtonTag));
        settle(0.3);
        click(driver->findByText("确定"));
        ASSERT_FALSE(UserManager::currentUser());

        // The toast, the settings screen's leaving, the gate's arrival: at no
        // frame are the settings screen and the gate on screen together.
        for (int step = 0; step < 60; ++step) {
            advance(0.05);
            pumpUntil([] { return false; }, 0.001);
            events->host().pumpEvents();
            ASSERT_FALSE(onScreen(more) && onScreen(gateScreen()))
                << "the gate arrives over the settings screen " << 0.05 * (step + 1) << " s after the click";
        }
        ASSERT_TRUE(gate()) << "the sign-out did not end on the login gate";
        EXPECT_FALSE(onScreen(more));
        auto shown = gateScreen()->view();
        EXPECT_EQ(shown->presentation().frame, delegate->window()->bounds()) << "the gate is not at rest over the window";
        auto samples = testsupport::windowPixelsAgainstPicture(events->sdlWindow(), events->host().renderer());
        EXPECT_GT(samples.taken, 500);
        EXPECT_EQ(samples.wrong, 0) << "the window does not show what is drawn";

        // Closed, the gate leaves the signed-out personal page.
        click(gate()->backButton());
        settle(1);
        ASSERT_FALSE(gateScreen()) << "the gate did not close";
        EXPECT_TRUE(driver->findByText(platform::Localization::shared().string("label_not_login")));
        for (std::size_t tab : {std::size_t(0), std::size_t(1), std::size_t(3), kPersonalIndex, std::size_t(2)}) {
            clickTab(tab);
            settle(0.5);
            EXPECT_EQ(shell()->selectedIndex(), tab) << "the tab did not answer";
            // The messages offer the gate the first time they show nobody.
            if (gate()) {
                click(gate()->backButton());
                settle(1);
            }
            EXPECT_FALSE(gateScreen());
        }
    }
}

// A sign-in that lands while the personal page is on screen showing nobody
// (its answer late, the gate closed meanwhile, so no screen hears of it):
// its sign-out ends on the gate as every other does.
TEST_F(SignOutTest, ASignInArrivingWhileThePageShowsNobodyEndsOnTheGateAtItsSignOut) {
    auto root = VLController::sharedInstance().rootNavigationController();
    ASSERT_TRUE(root);
    clickTab(kPersonalIndex);
    settle(1);
    ASSERT_EQ(shell()->selectedIndex(), kPersonalIndex);
    ASSERT_TRUE(gate()) << "the first time the page shows nobody, it offers the gate";
    click(gate()->backButton());
    settle(1);
    ASSERT_FALSE(gateScreen());

    ASSERT_TRUE(testsupport::signInWithEmail("ann@example.com", "secret1",
                                             [this](const std::function<bool()>& pred) { return pumpUntil(pred); }));
    settle(0.5);
    click(driver->findByTag(VLPersonalViewController::kSettingsButtonTag));
    settle(1);
    auto more = std::dynamic_pointer_cast<MoreSectionViewController>(root->topViewController());
    ASSERT_TRUE(more) << "the settings screen did not open";
    auto list = more->moreTbv();
    auto b = list->bounds();
    auto middle = list->convertPointTo({b.midX(), b.midY()}, nullptr);
    events->wheel(middle.x, middle.y, -20);
    settle(0.5);
    click(driver->findByTag(MoreSectionViewController::kLogoutButtonTag));
    settle(0.3);
    click(driver->findByText("确定"));
    ASSERT_FALSE(UserManager::currentUser());
    settle(3);
    EXPECT_FALSE(onScreen(more));
    EXPECT_TRUE(gate()) << "the sign-out did not end on the login gate";
}
