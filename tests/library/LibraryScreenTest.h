#pragma once

#include "library/CheckCircles.h"
#include "library/LibraryServices.h"
#include "library/LibraryTest.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/AnalyticsService.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "services/AppServices.h"
#include "kit/VLController.h"
#include "standin/LibraryService.h"
#include "support/ScopedServices.h"
#include "support/app/ScreenHost.h"

namespace librarytest {

// A library test on a screen host, with the library's seams back at their
// defaults afterwards.
class LibraryScreenTest : public LibraryTest, protected testsupport::ScreenHost {
protected:
    using LibraryTest::server;
    using LibraryTest::settle;

    void SetUp() override {
        LibraryTest::SetUp();
        // The analytics log is shared, so clearing it here means reported() only sees what this
        // test's screens sent.
        platform::AnalyticsService::shared().clear();
        root = std::make_shared<platform::ViewController>();
        openWindow(std::make_shared<platform::NavigationController>(root));
        answerWith(*server);
        // An empty optional means every screen sees nobody signed in.
        app->currentUser = [] { return std::optional<SignedInUser>(); };
        // A login gate only bumps loginGates instead of opening a login screen, so a test can
        // check how often it was hit. The lambda captures this, which is why app is restored in
        // TearDown while the fixture still exists.
        app->goToLogin = [this](const AppServices::Screen&) { ++loginGates; };
    }
    void TearDown() override {
        closeWindow();
        root.reset();
        library.restore();
        app.restore();
        LibraryTest::TearDown();
    }

    void setLanguage(const std::string& language) {
        // Sets both the stored language list and the live localization, so text and
        // language-dependent choices made afterwards follow it; the video tests use this to pick
        // the search that runs.
        platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({language}));
        platform::Localization::shared().setLanguage(language);
    }
    // Pushes a screen and lets the push finish.
    void show(const std::shared_ptr<platform::ViewController>& screen) {
        nav->pushViewController(screen, false);
        advance(1);
    }
    std::shared_ptr<platform::ViewController> top() const { return topScreen(); }
    // True if any report matches both kind and name, e.g. reported("beginPage", "mvPage").
    bool reported(const std::string& kind, const std::string& name) const {
        for (const auto& r : platform::AnalyticsService::shared().reports())
            if (r.kind == kind && r.name == name) return true;
        return false;
    }

    // A list of three rows: Edit shows every row's circle, ticking the second
    // says "Delete(1)", and Cancel leaves no circle with the button saying
    // "Edit" again.
    void tickOneThenCancel(platform::TableView& table, platform::Button& editButton) {
        // An ASSERT failing in this void helper only returns from the helper, so the calling test
        // goes on after it with the failure already recorded.
        ASSERT_TRUE(driver->tapText("Edit").ok);
        advance(1);
        // Expecting exactly rows 0, 1 and 2 requires the list to hold three rows.
        EXPECT_EQ(rowsShowingACheckCircle(*window, table), (std::vector<int>{0, 1, 2}));
        auto check = checkButtonOfRow(table, 1);
        ASSERT_TRUE(check);
        ASSERT_TRUE(driver->tap(check).ok);
        EXPECT_TRUE(driver->findByText("Delete(1)"));
        ASSERT_TRUE(driver->tapText("Cancel").ok);
        advance(1);
        EXPECT_EQ(editButton.currentTitle(), "Edit");
        EXPECT_EQ(rowsShowingACheckCircle(*window, table), std::vector<int>{});
    }
    // Edit again starts with nothing ticked from before.
    void expectEditingStartsUnticked(platform::TableView& table) {
        ASSERT_TRUE(driver->tapText("Edit").ok);
        advance(1);
        // The message shows which check failed if a tick from the earlier cycle survived the
        // cancel.
        EXPECT_EQ(rowsTicked(*window, table), std::vector<int>{}) << "no tick kept from before";
        EXPECT_FALSE(driver->findByText("Delete(1)"));
    }

    std::shared_ptr<platform::ViewController> root;
    testsupport::ScopedServices<AppServices> app;
    testsupport::ScopedServices<LibraryServices> library;
    // Fixtures are built fresh for each test, so this count starts at zero every time.
    int loginGates = 0;
};

}  // namespace librarytest
