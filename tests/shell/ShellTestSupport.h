#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/VLConfig.h"
#include "platform/audio/AudioSession.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/render/ViewRenderer.h"
#include "platform/services/AnalyticsService.h"
#include "platform/services/LocalNotifications.h"
#include "platform/services/RemoteControlCenter.h"
#include "platform/services/SharingService.h"
#include "platform/ui/TestDriver.h"
#include "kit/VLController.h"
#include "shell/AreaWiring.h"
#include "shell/WexTabBarController.h"
#include "shell/ZorvekAppDelegate.h"
#include "standin/StandinServer.h"
#include "storage/VLSyncUtils.h"
#include "storage/VelmoDatabase.h"
#include "support/RestsOnThePixelGrid.h"
#include "support/AppTest.h"
#include "support/app/PlaceholderViewController.h"
#include "support/app/ProgramHost.h"

namespace shelltest {

// A launched application against its own stand-in service, with the seams
// to other areas replaced by recorders: every seam call lands in `calls`.
class ShellTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        platform::Settings::shared().set("device.language", language());
        platform::Localization::shared().setLanguage(language());
        platform::UserDefaults::standard().reload();  // the preferred language follows the device's
        pointWebApiAt(server.baseUrl());
        testsupport::resetProgramServices();
        services = AreaWiring::shellServices();
        services.checkNews = [this](bool force) { calls.push_back(force ? "checkNews(YES)" : "checkNews(NO)"); };
        services.checkVersion = [this] { calls.push_back("checkVersion"); };
        services.startNoticePoller = [this] { calls.push_back("startNoticePoller"); };
        services.setRecorderUuid = [this](const std::string& uuid) {
            calls.push_back("setRecorderUuid");
            recorderUuid = uuid;
        };
        services.enableStreamDigest = [this] { calls.push_back("enableStreamDigest"); };
        services.hasNewVersion = [this] { return newVersion; };
        services.hasUnreadNews = [this] { return unreadNews; };
        services.player = [] { return std::shared_ptr<VelmoPlayer>(); };
    }

    void TearDown() override {
        // A list at rest where a swipe left it, and the menu placed after its
        // measured title, stand off the grid; until they are placed on it,
        // they are noted.
        testsupport::expectRestedOnThePixelGrid(driver.get(), testsupport::OffGrid::Noted);
        // The synchronisation's flags live for the process and its requests'
        // ends run on the main loop, which the next test's start empties: a
        // request still on its way would leave its list's flag set, and
        // every later test of the process would push or delete nothing.
        EXPECT_TRUE(pumpUntil([] {
            for (auto op : {VLSyncUtils::Operation::PushManual, VLSyncUtils::Operation::PushAuto,
                            VLSyncUtils::Operation::PushDownload, VLSyncUtils::Operation::DeleteManual,
                            VLSyncUtils::Operation::DeleteAuto, VLSyncUtils::Operation::DeleteDownload})
                if (VLSyncUtils::isInFlight(op)) return false;
            return !VLSyncUtils::isPulling();
        })) << "a request or a pull of the synchronisation outlived the test";
        delegate.reset();
        VLController::sharedInstance().setRootNavigationController(nullptr);
        VelmoDatabase::closeForRelaunch();
        AppTest::TearDown();
    }

    virtual std::string language() const { return "en"; }

    // Launches with the services as they are now.
    void launch() {
        delegate = std::make_unique<ZorvekAppDelegate>(services);
        // The shell alone: a stand-in home tab, so these tests never open the microphone.
        delegate->setHomeTabMaker([] {
            auto home = std::make_shared<HomePlaceholderViewController>();
            std::weak_ptr<HomePlaceholderViewController> weak = home;
            return HomeTab{home, std::weak_ptr<TabSearchDelegate>(home), [weak](std::weak_ptr<MainViewDelegate> shell) {
                               if (auto h = weak.lock()) h->setMainViewDelegate(std::move(shell));
                           }};
        });
        ASSERT_TRUE(delegate->didFinishLaunchingWithOptions());
        driver = std::make_unique<platform::TestDriver>(delegate->window(),
                                                        std::make_shared<platform::CairoSnapshotWriter>());
        loop().runOnce();
    }

    std::shared_ptr<WexTabBarController> shell() const { return delegate->viewController(); }
    std::shared_ptr<WexTabBarItem> item(std::size_t index) const { return shell()->tabBar()->items().at(index); }

    standin::StandinServer server;
    ShellServices services;
    std::vector<std::string> calls;
    std::string recorderUuid;
    bool newVersion = false;
    bool unreadNews = false;
    std::unique_ptr<ZorvekAppDelegate> delegate;
    std::unique_ptr<platform::TestDriver> driver;
};

}  // namespace shelltest
