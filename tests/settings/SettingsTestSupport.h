#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "settings/SettingsServices.h"
#include "shell/VLController.h"
#include "standin/StandinServer.h"
#include "support/AppTest.h"

namespace settingstest {

inline std::string text(const std::string& key) { return platform::Localization::shared().string(key); }

// A window whose root is the navigation controller the navigation singleton
// pushes on, the stand-in web API, and the settings seams pointed at
// recorders.
class ScreenTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        server = std::make_unique<standin::StandinServer>();
        pointWebApiAt(server->baseUrl());
        auto services = SettingsServices::defaults();
        services.currentUser = [this] { return user; };
        services.logOut = [this] {
            ++logOuts;
            user.reset();
        };
        services.hasNewVersion = [this] { return newVersion; };
        services.canOpenURL = [this](const std::string& url) {
            return url.rfind("http", 0) == 0 || url.rfind("itms-apps://", 0) == 0;
        };
        services.openURL = [this](const std::string& url) { opened.push_back(url); };
        services.clearImageCache = [this] { ++cacheClears; };
        services.deviceIdentifier = [] { return std::string("device-uuid"); };
        services.phoneType = [] { return std::string("iPhone 5s"); };
        services.appVersion = [this] { return appVersion; };
        SettingsServices::shared() = services;
        window = std::make_shared<platform::Window>();
        nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        VLController::sharedInstance().setRootNavigationController(nav);
        driver = std::make_unique<platform::TestDriver>(window);
    }
    void TearDown() override {
        VLController::sharedInstance().setRootNavigationController(nullptr);
        driver.reset();
        nav.reset();
        window.reset();
        SettingsServices::shared() = SettingsServices::defaults();
        server.reset();
        AppTest::TearDown();
    }

    void setLanguage(const std::string& language) {
        platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({language}));
    }
    // Lets animations end and queued main-queue work run.
    void settle(double seconds = 0.5) {
        for (int i = 0; i < 4; ++i) {
            advance(seconds / 4);
            pumpUntil([] { return false; }, 0.02);
        }
    }
    void push(const std::shared_ptr<platform::ViewController>& screen) {
        VLController::sharedInstance().pushViewController(screen, false);
        settle();
    }
    // The texts of the one-second overlays showing over the view.
    static std::vector<std::string> toasts(const std::shared_ptr<platform::View>& view) {
        std::vector<std::string> found;
        std::function<void(const std::shared_ptr<platform::View>&)> walk = [&](const auto& v) {
            if (auto o = std::dynamic_pointer_cast<platform::Overlay>(v);
                o && o->isShowing() && o->mode() == platform::Overlay::Mode::Text)
                found.push_back(o->detailLabel().text());
            for (auto& child : v->subviews()) walk(child);
        };
        walk(view);
        return found;
    }

    std::unique_ptr<standin::StandinServer> server;
    std::optional<SettingsUser> user;
    int logOuts = 0;
    bool newVersion = false;
    std::string appVersion = "2.1.0";
    std::vector<std::string> opened;
    int cacheClears = 0;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::NavigationController> nav;
    std::unique_ptr<platform::TestDriver> driver;
};

}  // namespace settingstest
