#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/AccountRoutes.h"
#include "account/AccountTestSupport.h"
#include "account/LoginViewController.h"
#include "account/MsgManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Overlay.h"
#include "services/AppServices.h"
#include "kit/BaseNavigationViewController.h"
#include "kit/VLController.h"
#include "standin/SocialGraphService.h"
#include "support/ScopedServices.h"
#include "support/app/ScreenHost.h"

namespace accounttest {

// A screen host answered by the account stand-in, with the routes to other
// areas recorded instead of opened. Nobody is signed in until a test calls
// signInAsMe().
class AccountScreenTest : public AccountTest, protected testsupport::ScreenHost {
protected:
    using AccountTest::server;

    void SetUp() override {
        AccountTest::SetUp();
        answerWith(server);
        // Each route records its arguments as one string. For example, openTasks(true, "100",
        // "Me") adds "my tasks 100/Me".
        routes->openTasks = [this](bool mine, const std::string& uid, const std::string& name) {
            opened.push_back(std::string(mine ? "my tasks " : "tasks ") + uid + "/" + name);
        };
        routes->openShares = [this](const std::string& uid, const std::string& name) {
            opened.push_back("shares " + uid + "/" + name);
        };
        routes->openFavorites = [this] { opened.push_back("favourites"); };
        routes->openLocalMusic = [this] { opened.push_back("local music"); };
        routes->openDownloads = [this] { opened.push_back("downloads"); };
        routes->openSettings = [this] { opened.push_back("settings"); };
        // hasNews reads news at each call, so a test can change it at any point.
        routes->hasNews = [this] { return news; };
        // The navigation controller wraps a plain root screen so that screens can be pushed over
        // it.
        openWindow(platform::construct<BaseNavigationViewController>(std::make_shared<platform::ViewController>()));
    }
    void TearDown() override {
        // The window closes first, then the replaced routes and app services go back. A
        // half-second settle lets queued work run before the base teardown.
        closeWindow();
        routes.restore();
        app.restore();
        settle(0.5);
        AccountTest::TearDown();
    }

    std::shared_ptr<UserManager> signInAsMe() {
        auto user = signIn("me@example.com", "100", "tok-me", "Me");
        server.social().addAccount("100", "tok-me");
        return user;
    }

    // The screen the login gate presented over `from`, if it did.
    bool loginPresentedOver(const std::shared_ptr<platform::ViewController>& from) const {
        // The login gate may be presented over the given screen or over the navigation controller.
        // Both are checked for a presented navigation stack whose first screen is a
        // LoginViewController.
        for (const auto& presenter : {from, std::static_pointer_cast<platform::ViewController>(nav)}) {
            auto presented = std::dynamic_pointer_cast<platform::NavigationController>(presenter->presentedViewController());
            if (presented && !presented->viewControllers().empty() &&
                std::dynamic_pointer_cast<LoginViewController>(presented->viewControllers().front()))
                return true;
        }
        return false;
    }

    testsupport::ScopedServices<AppServices> app;
    testsupport::ScopedServices<AccountRoutes> routes;
    std::vector<std::string> opened;
    bool news = false;
};

}  // namespace accounttest
