#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/FakeStreamingPlayer.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "player/VelmoPlayer.h"
#include "services/AppServices.h"
#include "kit/BaseNavigationViewController.h"
#include "kit/VLController.h"
#include "standin/HallService.h"
#include "standin/StandinServer.h"
#include "storage/SocialDatabase.h"
#include "storage/VelmoDatabase.h"
#include "support/AppTest.h"
#include "support/RealTimeBound.h"
#include "support/ScopedServices.h"
#include "support/app/ScreenHost.h"

namespace halltest {

// A screen host with a player on fake streams, the stand-in web API with the
// hall's paths, and the hall's seams pointed at them. Nobody is signed in
// until signIn().
class HallTest : public testsupport::AppTest, protected testsupport::ScreenHost {
protected:
    void SetUp() override {
        AppTest::SetUp();
        VelmoDatabase::closeForRelaunch();
        startServer();
        hall = &attachService<standin::HallService>();
        pointWebApiAt(server->baseUrl());
        streams = std::make_shared<platform::FakeStreamingPlayerFactory>();
        player = VelmoPlayer::create(streams);
        app->player = [p = player] { return p; };
        app->currentUser = [this] { return user; };
        app->goToLogin = [this](const std::shared_ptr<platform::ViewController>&) { ++logins; };
        app->openUserZone = [this](const std::string& name, const std::string& uid, std::shared_ptr<platform::Image>,
                                   std::optional<bool> followed) {
            userZones.push_back(name + "|" + uid + "|" + (followed ? (*followed ? "1" : "0") : "-"));
        };
        app->addUserStatistic = [this](const std::string& code, const std::string& param) {
            statistics.push_back(code + ":" + param);
        };
        openWindow(std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>()));
    }
    void TearDown() override {
        closeWindow();
        app.restore();
        player.reset();
        stopServer();
        hall = nullptr;
        social.reset();
        signOutUser();
        VelmoDatabase::closeForRelaunch();
        AppTest::TearDown();
    }

    // Signs a user in on the client and on the stand-in, with an own database.
    void signIn(const std::string& uid = "42", const std::string& token = "tok42", const std::string& name = "Me") {
        hall->addUser(uid, token, name);
        const auto& signedIn = signInUser(uid, token, name);
        social = signedIn.database;
        user = SignedInUser{uid, token, name, "http://127.0.0.1/me.png", signedIn.database, signedIn.queue};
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
    // Until pred holds: the clock moves on in small steps (10 s at most, far
    // below the web requests' time-out) while answers come in real time, for
    // as long as a slow build may need.
    bool waitFor(const std::function<bool()>& pred,
                 double realSeconds = testsupport::realTimeBound(testsupport::kWaitSeconds)) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        for (int step = 0; !pred(); ++step) {
            if (std::chrono::steady_clock::now() > until) return pred();
            window->layoutIfNeeded();
            if (step < 200) advance(0.05);
            pumpUntil(pred, 0.02);
        }
        return true;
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
    std::shared_ptr<platform::ViewController> top() const { return topScreen(); }

    standin::HallService* hall = nullptr;
    std::shared_ptr<platform::FakeStreamingPlayerFactory> streams;
    std::shared_ptr<VelmoPlayer> player;
    testsupport::ScopedServices<AppServices> app;
    std::optional<SignedInUser> user;
    std::shared_ptr<SocialDatabase> social;
    int logins = 0;
    std::vector<std::string> userZones;
    std::vector<std::string> statistics;
};

}  // namespace halltest
