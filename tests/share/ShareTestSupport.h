/*
 * Supports share tests. RecordingShareService keeps each share and follow request with its
 * callback instead of sending it, so a test can later answer with any state.
 * RecordingShareDelegate logs, in order, which delegate callbacks arrived. ScreenTest opens a
 * window on a plain root screen, points the web API at a local server and makes a fresh recording
 * service for each test; waitForShares pumps until that service holds enough shares.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Overlay.h"
#include "share/SocialShareService.h"
#include "share/VLShareMenuDelegate.h"
#include "support/AppTest.h"
#include "support/app/ScreenHost.h"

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
        // The callback is moved into the record; nothing is reported until a test calls it.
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
    // Callback names in arrival order.
    std::vector<std::string> heard;
};

// A screen host with a plain root screen, the stand-in web API and a
// recording sharing service.
class ScreenTest : public testsupport::AppTest, protected testsupport::ScreenHost {
protected:
    void SetUp() override {
        AppTest::SetUp();
        pointWebApiAt(startServer().baseUrl());
        service = std::make_shared<RecordingShareService>();
        root = openWindowOnScreen(std::make_shared<platform::ViewController>());
    }
    void TearDown() override {
        closeWindow();
        // The root is released only after its window has closed.
        root.reset();
        stopServer();
        AppTest::TearDown();
    }
    void setLanguage(const std::string& language) {
        platform::UserDefaults::standard().setObject("AppleLanguages", nlohmann::json::array({language}));
    }
    // Lets animations end and queued main-queue work run.
    void settle(double seconds = 0.5) { ScreenHost::settle(seconds); }
    bool waitForShares(size_t n) {
        // Uses >= so extra shares still satisfy the wait; the result is pumpUntil's own.
        return pumpUntil([&] { return service->shares.size() >= n; });
    }

    std::shared_ptr<RecordingShareService> service;
    std::shared_ptr<platform::ViewController> root;
};

}  // namespace sharetest
