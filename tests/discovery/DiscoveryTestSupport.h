/*
 * Gives discovery tests a shared fixture. SetUp starts a local web server, points the web API at
 * it, reopens the database and resets the news and download singletons, then replaces app service
 * hooks with lambdas that record into the fixture's fields. Tests open screens through show, wait
 * with waitFor or pumpUntil, then read statistics, opened, shares, logins and shareListener to see
 * what the code under test asked for. TearDown undoes this: it closes the window first and
 * restores the service seams before the server stops and the database closes.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/DiscoveryRequests.h"
#include "discovery/DiscoveryServices.h"
#include "discovery/NewsManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "services/VelmoDownloadManager.h"
#include "hall/ShareContentViewController.h"
#include "services/AppServices.h"
#include "settings/FeedbackReplyViewController.h"
#include "kit/VLController.h"
#include "standin/DiscoveryService.h"
#include "standin/StandinServer.h"
#include "storage/VelmoDatabase.h"
#include "support/AppTest.h"
#include "support/ScopedServices.h"
#include "support/app/ScreenHost.h"

namespace discoverytest {

// A screen host with the stand-in web API, a fresh main database, and the
// discovery seams pointed at recorders: statistics, opened addresses, share
// pop-ups.
class DiscoveryTest : public testsupport::AppTest, protected testsupport::ScreenHost {
protected:
    // Order matters: the server has to be running before its base URL can be handed to the web
    // API, and the database is closed before the singletons are reset.
    void SetUp() override {
        AppTest::SetUp();
        startServer();
        pointWebApiAt(server->baseUrl());
        VelmoDatabase::closeForRelaunch();
        NewsManager::sharedInstance().resetForTesting();
        VelmoDownloadManager::relaunchForTests();
        downloads = VelmoDownloadManager::sharedInstance();
        // The lambdas capture this and read the fields at call time, so a test can set user or
        // enableDownload after SetUp and the next call sees the new value.
        app->currentUser = [this] { return user; };
        app->goToLogin = [this](const std::shared_ptr<platform::ViewController>&) { ++logins; };
        app->downloads = [this] { return downloads; };
        // Each statistic is recorded as code:md5; for example, code 7 with md5 m2 gives "7:m2".
        app->addUserStatistic = [this](const std::string& code, const std::string& md5) {
            statistics.push_back(code + ":" + md5);
        };
        app->openURL = [this](const std::string& url) { opened.push_back(url); };
        app->enableDownload = [this] { return enableDownload; };
        // No player is offered: the hook returns an empty pointer.
        app->player = [] { return std::shared_ptr<VelmoPlayer>(); };
        // Only the md5 and the weak listener are kept; the two other strings are ignored.
        app->showShareMenu = [this](const std::shared_ptr<platform::ViewController>&, const std::string& md5,
                                    const std::string&, const std::string&,
                                    std::weak_ptr<DiscoveryShareListener> listener) {
            shares.push_back(md5);
            shareListener = listener;
        };
    }

    // The download manager is relaunched and news is reset again, so the next test starts from the
    // same state that SetUp builds.
    void TearDown() override {
        closeWindow();
        discovery.restore();
        app.restore();
        downloads.reset();
        VelmoDownloadManager::relaunchForTests();
        NewsManager::sharedInstance().resetForTesting();
        stopServer();
        VelmoDatabase::closeForRelaunch();
        AppTest::TearDown();
    }

    // Stores a one-element AppleLanguages array, so code reading the first preferred language sees
    // this one.
    void setLanguage(const std::string& language) {
        platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({language}));
    }

    // The window, with a navigation stack holding the screen at its root.
    std::shared_ptr<platform::NavigationController> show(const std::shared_ptr<platform::ViewController>& screen) {
        return openWindow(std::make_shared<platform::NavigationController>(screen));
    }

    // Returns whatever pumpUntil returns for the predicate.
    bool waitFor(const std::function<bool()>& pred) {
        return pumpUntil([&] {
            if (pred()) return true;
            return false;
        });
    }

    // The text of the one-second overlay on the view (or "" when none shows).
    static std::string overlayText(const std::shared_ptr<platform::View>& view) {
        std::string text;
        // When several text-mode overlays are present, the last one among the subviews wins;
        // overlays in other modes are skipped.
        for (const auto& sub : view->subviews())
            if (auto overlay = std::dynamic_pointer_cast<platform::Overlay>(sub))
                if (overlay->mode() == platform::Overlay::Mode::Text) text = overlay->detailLabel().text();
        return text;
    }

    testsupport::ScopedServices<AppServices> app;
    testsupport::ScopedServices<DiscoveryServices> discovery;
    std::optional<SignedInUser> user;
    int logins = 0;
    bool enableDownload = true;
    std::shared_ptr<VelmoDownloadManager> downloads;
    std::vector<std::string> statistics;
    std::vector<std::string> opened;
    std::vector<std::string> shares;
    // Weak, so the fixture does not keep the listener alive; it has to be locked before use.
    std::weak_ptr<DiscoveryShareListener> shareListener;
};

}  // namespace discoverytest
