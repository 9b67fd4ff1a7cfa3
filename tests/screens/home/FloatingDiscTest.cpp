#include <gtest/gtest.h>

#include <filesystem>

#include "ResultScreenTestSupport.h"
#include "config/VLConfig.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/NavigationController.h"
#include "screens/home/SingleResultViewController.h"
#include "kit/ShellServices.h"
#include "kit/VLController.h"
#include "shell/WexTabBarController.h"
#include "shell/ZorvekAppDelegate.h"
#include "standin/MusicService.h"
#include "support/app/PlaceholderViewController.h"
#include "support/snapshot/SnapshotMatcher.h"

namespace {

using resultscreentest::ResultScreenTest;

// The shell as main() wires it (the song screen behind its seams, the test's
// player), with a stand-in home tab so nothing opens the microphone.
class FloatingDiscTest : public ResultScreenTest {
protected:
    void launchShell() {
        VLConfig::resetForTesting();
        auto services = ShellServices::defaults();
        services.player = [p = player] { return p; };
        services.checkNews = [](bool) {};
        services.checkVersion = [] {};
        services.startNoticePoller = [] {};
        SingleResultViewController::installInto(services);
        app = std::make_unique<ZorvekAppDelegate>(services);
        app->setHomeTabMaker([] {
            auto home = std::make_shared<HomePlaceholderViewController>();
            return HomeTab{home, std::weak_ptr<TabSearchDelegate>(home), [](std::weak_ptr<MainViewDelegate>) {}};
        });
        ASSERT_TRUE(app->didFinishLaunchingWithOptions());
        shellDriver = std::make_unique<platform::TestDriver>(app->window());
    }
    void TearDown() override {
        if (player) player->stop();
        shellDriver.reset();
        app.reset();
        VLController::sharedInstance().setRootNavigationController(nullptr);
        ResultScreenTest::TearDown();
    }
    std::shared_ptr<SingleResultViewController> songScreen() const {
        // Presented over the whole window, from the shell's root navigation controller.
        auto nav = std::dynamic_pointer_cast<platform::NavigationController>(
            app->window()->rootViewController()->presentedViewController());
        if (!nav || nav->viewControllers().empty()) return nullptr;
        return std::dynamic_pointer_cast<SingleResultViewController>(nav->viewControllers().front());
    }

    std::unique_ptr<ZorvekAppDelegate> app;
    std::unique_ptr<platform::TestDriver> shellDriver;
};

TEST_F(FloatingDiscTest, ThePlayingSongsCoverShowsOnTheDiscAndATapOpensItsScreen) {
    setLanguage("zh-Hans");
    launchShell();
    auto disc = app->viewController()->floatView();
    EXPECT_TRUE(disc->isHidden()) << "no song yet";

    server->music().setStreamAddress("md5x", server->url("audio/md5x.mp3"));
    player->setPlaylist({song("md5x")}, 0);
    player->play();
    settle();
    streams->last()->report(platform::StreamStatus::Playing);
    ASSERT_TRUE(pumpUntil([&] { return disc->cover()->image()->name() != VelmoFloatView::kCoverPlaceholder; }))
        << "the cover of the playing song never reached the disc";
    settle();
    EXPECT_FALSE(disc->isHidden());
    EXPECT_EQ(disc->ring()->image()->name(), VelmoFloatView::kNormalRing);
    EXPECT_TRUE(testsupport::matchesSnapshot(*disc, std::filesystem::path(__FILE__).parent_path() / "snapshots",
                                             "float_disc_cover", 2));

    auto tap = shellDriver->tap(disc);
    ASSERT_TRUE(tap.ok) << tap.error;
    settle();
    auto screen = songScreen();
    ASSERT_TRUE(screen) << "a tap on the disc opens the song screen";
    EXPECT_TRUE(screen->fromRecorder());
    EXPECT_EQ(screen->curTrack()->md5sum(), "md5x");
}

}  // namespace
