#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/PixwellWebImageManager.h"
#include "hall/HallServices.h"
#include "platform/audio/FakeStreamingPlayer.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "player/VelmoPlayer.h"
#include "shell/BaseNavigationViewController.h"
#include "shell/VLController.h"
#include "standin/HallService.h"
#include "standin/StandinServer.h"
#include "storage/SocialDatabase.h"
#include "storage/VelmoDatabase.h"
#include "support/AppTest.h"

namespace halltest {

// A window with a navigation stack (the navigation singleton's root), a
// player on fake streams, the stand-in web API with the hall's paths, and
// the hall's seams pointed at them. Nobody is signed in until signIn().
class HallTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        VelmoDatabase::closeForRelaunch();
        PixwellWebImageManager::sharedManager().reset();
        server = std::make_unique<standin::StandinServer>();
        hall = std::make_unique<standin::HallService>(*server);
        pointWebApiAt(server->baseUrl());
        streams = std::make_shared<platform::FakeStreamingPlayerFactory>();
        player = VelmoPlayer::create(streams);
        auto services = HallServices::defaults();
        services.player = [p = player] { return p; };
        services.currentUser = [this] { return user; };
        services.goToLogin = [this](const std::shared_ptr<platform::ViewController>&) { ++logins; };
        services.openUserZone = [this](const std::string& name, const std::string& uid,
                                       std::shared_ptr<platform::Image>, std::optional<bool> followed) {
            userZones.push_back(name + "|" + uid + "|" + (followed ? (*followed ? "1" : "0") : "-"));
        };
        services.addUserStatistic = [this](const std::string& code, const std::string& param) {
            statistics.push_back(code + ":" + param);
        };
        HallServices::shared() = services;
        window = std::make_shared<platform::Window>();
        nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        VLController::sharedInstance().setRootNavigationController(nav);
        driver = std::make_unique<platform::TestDriver>(window);
    }
    void TearDown() override {
        driver.reset();
        VLController::sharedInstance().setRootNavigationController(nullptr);
        nav.reset();
        window.reset();
        HallServices::shared() = HallServices::defaults();
        player.reset();
        // The server answers through the hall service until it stops.
        server.reset();
        hall.reset();
        social.reset();
        PixwellWebImageManager::sharedManager().reset();
        VelmoDatabase::closeForRelaunch();
        AppTest::TearDown();
    }

    // Signs a user in on the client and on the stand-in, with an own database.
    void signIn(const std::string& uid = "42", const std::string& token = "tok42", const std::string& name = "Me") {
        hall->addUser(uid, token, name);
        auto queue = SocialDatabase::openQueueForUser(uid);
        social = std::make_shared<SocialDatabase>(queue, uid);
        user = HallUser{uid, token, name, "http://127.0.0.1/me.png", queue};
    }
    void setLanguage(const std::string& language) {
        platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({language}));
    }
    // Lets animations and transitions end and quick answers arrive.
    void settle(double seconds = 1) {
        for (int i = 0; i < 4; ++i) {
            window->layoutIfNeeded();
            advance(seconds / 4);
            pumpUntil([] { return false; }, 0.02);
        }
    }
    bool waitFor(const std::function<bool()>& pred) {
        for (int i = 0; i < 200; ++i) {
            if (pred()) return true;
            window->layoutIfNeeded();
            advance(0.05);
            pumpUntil(pred, 0.02);
        }
        return pred();
    }
    // Whether a text overlay with the localized text of the key covers the view now.
    static bool showsToast(const std::shared_ptr<platform::View>& view, const std::string& key) {
        const std::string text = platform::Localization::shared().string(key);
        for (const auto& sub : view->subviews())
            if (auto overlay = std::dynamic_pointer_cast<platform::Overlay>(sub))
                if (overlay->detailLabel().text() == text || overlay->detailLabel().text() == key) return true;
        return false;
    }
    void push(const std::shared_ptr<platform::ViewController>& screen) {
        nav->pushViewController(screen, false);
        settle(0.5);
    }
    std::shared_ptr<platform::ViewController> top() const { return nav->topViewController(); }

    std::unique_ptr<standin::StandinServer> server;
    std::unique_ptr<standin::HallService> hall;
    std::shared_ptr<platform::FakeStreamingPlayerFactory> streams;
    std::shared_ptr<VelmoPlayer> player;
    std::optional<HallUser> user;
    std::shared_ptr<SocialDatabase> social;
    int logins = 0;
    std::vector<std::string> userZones;
    std::vector<std::string> statistics;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::NavigationController> nav;
    std::unique_ptr<platform::TestDriver> driver;
};

}  // namespace halltest
