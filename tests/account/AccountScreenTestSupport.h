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
#include "platform/ui/TableView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "shell/BaseNavigationViewController.h"
#include "shell/VLController.h"
#include "standin/SocialGraphService.h"

namespace accounttest {

// A window with the root navigation stack that VLController pushes on, the
// account stand-in, and the routes to other areas recorded instead of
// opened. Nobody is signed in until a test calls signInAsMe().
class AccountScreenTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        auto routes = AccountRoutes::defaults();
        routes.openTasks = [this](bool mine, const std::string& uid, const std::string& name) {
            opened.push_back(std::string(mine ? "my tasks " : "tasks ") + uid + "/" + name);
        };
        routes.openShares = [this](const std::string& uid, const std::string& name) {
            opened.push_back("shares " + uid + "/" + name);
        };
        routes.openFavorites = [this] { opened.push_back("favourites"); };
        routes.openLocalMusic = [this] { opened.push_back("local music"); };
        routes.openDownloads = [this] { opened.push_back("downloads"); };
        routes.openSettings = [this] { opened.push_back("settings"); };
        routes.hasNews = [this] { return news; };
        AccountRoutes::shared() = routes;

        window = std::make_shared<platform::Window>();
        nav = BaseNavigationViewController::create(std::make_shared<platform::ViewController>());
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
        AccountRoutes::shared() = AccountRoutes::defaults();
        settle(0.5);
        AccountTest::TearDown();
    }

    std::shared_ptr<UserManager> signInAsMe() {
        auto user = signIn("me@example.com", "100", "tok-me", "Me");
        server.social().addAccount("100", "tok-me");
        return user;
    }

    static std::string text(const char* key) { return platform::Localization::shared().string(key); }

    void push(const std::shared_ptr<platform::ViewController>& screen) {
        nav->pushViewController(screen, false);
        settle();
    }
    void settle(double seconds = 1) {
        for (int i = 0; i < 4; ++i) {
            advance(seconds / 4);
            pumpUntil([] { return false; }, 0.02);
        }
    }
    void waitForAnswers(const std::string& path, std::size_t n = 1) {
        ASSERT_TRUE(pumpUntil([&] { return server.requestsTo(path).size() >= n; }, 10)) << path;
        settle(0.2);
        pumpUntil([] { return false; }, 0.1);
        settle(0.2);
    }
    std::shared_ptr<platform::ViewController> topScreen() const { return nav->topViewController(); }
    // The screen the login gate presented over `from`, if it did.
    bool loginPresentedOver(const std::shared_ptr<platform::ViewController>& from) const {
        for (const auto& presenter : {from, std::static_pointer_cast<platform::ViewController>(nav)}) {
            auto presented = std::dynamic_pointer_cast<platform::NavigationController>(presenter->presentedViewController());
            if (presented && !presented->viewControllers().empty() &&
                std::dynamic_pointer_cast<LoginViewController>(presented->viewControllers().front()))
                return true;
        }
        return false;
    }
    bool showsMessage(const std::string& message) const {
        if (message.empty()) return false;
        std::function<bool(const std::shared_ptr<platform::View>&)> search = [&](const std::shared_ptr<platform::View>& v) {
            if (auto overlay = std::dynamic_pointer_cast<platform::Overlay>(v))
                if (overlay->isShowing() &&
                    (overlay->detailLabel().text() == message || overlay->titleLabel().text() == message))
                    return true;
            for (const auto& child : v->subviews())
                if (search(child)) return true;
            return false;
        };
        return search(window);
    }
    template <typename Cell>
    std::shared_ptr<Cell> visibleCell(const std::shared_ptr<platform::TableView>& table, int row, int section = 0) {
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<Cell>(table->cellForRow(platform::IndexPath{section, row}));
    }

    std::vector<std::string> opened;
    bool news = false;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<BaseNavigationViewController> nav;
    std::unique_ptr<platform::TestDriver> driver;
};

}  // namespace accounttest
