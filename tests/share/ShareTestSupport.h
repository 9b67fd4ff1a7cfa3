#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "share/SocialShareService.h"
#include "share/VLShareMenuDelegate.h"
#include "standin/StandinServer.h"
#include "support/AppTest.h"

namespace sharetest {

// Keeps every share and follow it is asked for; the test answers them.
class RecordingShareService : public SocialShareService {
public:
    struct Shared {
        ShareContent content;
        int type = 0;
        ShareAuthOptions options;
        bool statusBarTips = false;
        ShareResult result;
    };
    struct Followed {
        int type = 0;
        std::string account;
        int fieldType = 0;
        ShareAuthOptions options;
        FollowResult result;
    };
    void shareContent(const ShareContent& content, int type, const ShareAuthOptions& options, bool tips,
                      ShareResult result) override {
        shares.push_back({content, type, options, tips, std::move(result)});
    }
    void followUser(int type, const std::string& account, int fieldType, const ShareAuthOptions& options,
                    FollowResult result) override {
        follows.push_back({type, account, fieldType, options, std::move(result)});
    }
    std::vector<Shared> shares;
    std::vector<Followed> follows;
};

class RecordingShareDelegate : public VLShareMenuDelegate {
public:
    void onShareSuccess() override { heard.push_back("success"); }
    void onShareError() override { heard.push_back("error"); }
    void onShareCancel() override { heard.push_back("cancel"); }
    void onShareToZorvek() override { heard.push_back("zorvek"); }
    std::vector<std::string> heard;
};

// A window with a plain root screen, the stand-in web API and a recording
// sharing service.
class ScreenTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        server = std::make_unique<standin::StandinServer>();
        pointWebApiAt(server->baseUrl());
        service = std::make_shared<RecordingShareService>();
        window = std::make_shared<platform::Window>();
        root = std::make_shared<platform::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        driver = std::make_unique<platform::TestDriver>(window);
    }
    void TearDown() override {
        driver.reset();
        root.reset();
        window.reset();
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
    bool waitForShares(size_t n) {
        return pumpUntil([&] { return service->shares.size() >= n; });
    }

    std::unique_ptr<standin::StandinServer> server;
    std::shared_ptr<RecordingShareService> service;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> root;
    std::unique_ptr<platform::TestDriver> driver;
};

}  // namespace sharetest
