/*
 * Sets up settings-screen tests: ScreenTest opens a window over a navigation stack and points the
 * web API at a local server. It also replaces SettingsServices::shared() with lambdas that read or
 * write the fixture's own fields, so a test steers the current user, the new-version flag and the
 * app version by assigning fields, then checks logOuts, opened and cacheClears. TearDown undoes
 * this in reverse: the window first, then the services back to defaults, then the server. The
 * helpers let queued work settle, push screens through the VLController shared instance, and
 * collect the texts of showing text overlays.
 */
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
#include "settings/SettingsServices.h"
#include "kit/VLController.h"
#include "support/AppTest.h"
#include "support/app/ScreenHost.h"

namespace settingstest {

inline std::string text(const std::string& key) { return platform::Localization::shared().string(key); }

// A screen host whose navigation stack shows its bar, the stand-in web API,
// and the settings seams pointed at recorders.
class ScreenTest : public testsupport::AppTest, protected testsupport::ScreenHost {
protected:
    void SetUp() override {
        AppTest::SetUp();
        pointWebApiAt(startServer().baseUrl());
        // Starting from the defaults keeps the seams not reassigned below at their default
        // behaviour.
        auto services = SettingsServices::defaults();
        // The user field is read on every call, so a test may set or reset it at any time after
        // SetUp.
        services.currentUser = [this] { return user; };
        services.logOut = [this] {
            ++logOuts;
            // Clearing the user makes currentUser return nullopt once a log-out has happened.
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
        // The recorders are installed before the window opens, so every screen built afterwards
        // reaches them.
        SettingsServices::shared() = services;
        openWindow();
    }
    void TearDown() override {
        closeWindow();
        // Restored after the window closes, because the lambdas capture this and must not outlive
        // the fixture.
        SettingsServices::shared() = SettingsServices::defaults();
        stopServer();
        AppTest::TearDown();
    }

    // The window (with the given frame) over a navigation stack on a plain screen.
    void openWindow(std::optional<platform::Rect> frame = std::nullopt) {
        ScreenHost::openWindow(std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>()),
                               testsupport::WindowShape{frame, false});
    }

    // Qualified on purpose: an unqualified text(key) here would find this member and call itself.
    static std::string text(const std::string& key) { return settingstest::text(key); }
    void setLanguage(const std::string& language) {
        // The AppleLanguages default is written as a one-element array.
        platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({language}));
    }
    // Lets animations end and queued main-queue work run.
    void settle(double seconds = 0.5) { ScreenHost::settle(seconds); }
    void push(const std::shared_ptr<platform::ViewController>& screen) {
        VLController::sharedInstance().pushViewController(screen, false);
        settle();
    }
    // The texts of the one-second overlays showing over the view.
    static std::vector<std::string> toasts(const std::shared_ptr<platform::View>& view) {
        std::vector<std::string> found;
        // A std::function rather than a plain lambda, so the walk can call itself; it visits each
        // parent before its subviews.
        std::function<void(const std::shared_ptr<platform::View>&)> walk = [&](const auto& v) {
            // Only showing overlays in Text mode are counted, but the walk still descends into
            // every view.
            if (auto o = std::dynamic_pointer_cast<platform::Overlay>(v);
                o && o->isShowing() && o->mode() == platform::Overlay::Mode::Text)
                found.push_back(o->detailLabel().text());
            for (auto& child : v->subviews()) walk(child);
        };
        walk(view);
        return found;
    }

    // nullopt means nobody is logged in; logOut resets it.
    std::optional<SettingsUser> user;
    int logOuts = 0;
    bool newVersion = false;
    std::string appVersion = "2.1.0";
    std::vector<std::string> opened;
    int cacheClears = 0;
};

}  // namespace settingstest
