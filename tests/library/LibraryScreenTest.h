#pragma once

#include "library/LibraryServices.h"
#include "library/LibraryTest.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/AnalyticsService.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "shell/VLController.h"
#include "standin/LibraryService.h"

namespace librarytest {

// A library test with a window whose root is a navigation controller (also
// the navigation singleton's), a test driver, and the library's seams back
// at their defaults afterwards.
class LibraryScreenTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        platform::AnalyticsService::shared().clear();
        window = std::make_shared<platform::Window>();
        root = std::make_shared<platform::ViewController>();
        nav = std::make_shared<platform::NavigationController>(root);
        // Screens draw their own bars, as in the program.
        nav->setNavigationBarHidden(true, false);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        VLController::sharedInstance().setRootNavigationController(nav);
        driver = std::make_unique<platform::TestDriver>(window);
        LibraryServices::shared() = LibraryServices::defaults();
        LibraryServices::shared().currentUser = [] { return std::shared_ptr<UserManager>(); };
        LibraryServices::shared().goToLogin = [this](const LibraryServices::Screen&) { ++loginGates; };
    }
    void TearDown() override {
        driver.reset();
        VLController::sharedInstance().setRootNavigationController(nullptr);
        nav.reset();
        root.reset();
        window.reset();
        LibraryServices::shared() = LibraryServices::defaults();
        LibraryTest::TearDown();
    }

    void setLanguage(const std::string& language) {
        platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({language}));
        platform::Localization::shared().setLanguage(language);
    }
    // Pushes a screen and lets the push finish.
    void show(const std::shared_ptr<platform::ViewController>& screen) {
        nav->pushViewController(screen, false);
        advance(1);
    }
    std::shared_ptr<platform::ViewController> top() const { return nav->topViewController(); }
    bool reported(const std::string& kind, const std::string& name) const {
        for (const auto& r : platform::AnalyticsService::shared().reports())
            if (r.kind == kind && r.name == name) return true;
        return false;
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<platform::NavigationController> nav;
    std::unique_ptr<platform::TestDriver> driver;
    int loginGates = 0;
};

}  // namespace librarytest
