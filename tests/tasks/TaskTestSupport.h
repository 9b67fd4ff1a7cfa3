#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/HttpUtils.h"
#include "platform/audio/AudioDevices.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/ManualPcmOutput.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "recognition/AQPlayerManager.h"
#include "records/DBTaskItem.h"
#include "records/JsonUtils.h"
#include "shell/BaseNavigationViewController.h"
#include "shell/VLController.h"
#include "standin/StandinServer.h"
#include "standin/TaskService.h"
#include "storage/SocialDatabase.h"
#include "support/AppTest.h"
#include "tasks/TaskServices.h"

namespace tasktest {

// A window with a root navigation stack (the one VLController pushes on),
// the stand-in web and upload services with two users, a clip player on a
// manual output, and the task screens' seams pointed at them: "me" is
// signed in unless a test signs him out.
class TaskScreenTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        platform::AudioSession::sharedInstance().reset();
        server = std::make_unique<standin::StandinServer>();
        pointWebApiAt(server->baseUrl());
        platform::Settings::shared().set("service.upload", server->baseUrl());
        server->tasks().addUser({"me", "tok-me", "Me", ""});
        server->tasks().addUser({"her", "tok-her", "Her", ""});
        platform::AudioDevices::shared().setOutputMaker([this] {
            outputs.push_back(std::make_shared<platform::ManualPcmOutput>());
            return outputs.back();
        });
        clipPlayer = AQPlayerManager::makeForTesting();
        database = std::make_shared<SocialDatabase>(SocialDatabase::openQueueForUser("me"), "me");
        auto services = TaskServices::defaults();
        services.currentUser = [this]() -> std::optional<TaskUser> {
            if (!signedIn) return std::nullopt;
            return TaskUser{signedIn->uid, signedIn->token, signedIn->nickname, signedIn->iconUrl, database};
        };
        services.goToLogin = [this](const std::shared_ptr<platform::ViewController>&) { ++loginGates; };
        services.openUserZone = [this](const std::string& name, const std::string& uid,
                                       std::shared_ptr<platform::Image> photo) {
            userPages.push_back(name + "/" + uid + (photo ? "/photo" : ""));
        };
        services.clipPlayer = [p = clipPlayer] { return p; };
        services.pauseMusic = [this] { ++musicPauses; };
        services.openURL = [this](const std::string& url) { opened.push_back(url); };
        TaskServices::shared() = services;
        signedIn = standin::TaskService::User{"me", "tok-me", "Me", ""};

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
        TaskServices::shared() = TaskServices::defaults();
        database.reset();
        clipPlayer.reset();
        server.reset();
        platform::AudioDevices::shared().reset();
        platform::AudioSession::sharedInstance().reset();
        AppTest::TearDown();
    }

    static std::string text(const char* key) { return platform::Localization::shared().string(key); }

    void push(const std::shared_ptr<platform::ViewController>& screen) {
        nav->pushViewController(screen, false);
        settle();
    }
    // Lets animations end and quick answers arrive.
    void settle(double seconds = 1) {
        for (int i = 0; i < 4; ++i) {
            advance(seconds / 4);
            pumpUntil([] { return false; }, 0.02);
        }
    }
    // Waits (in real time, pumping the loop) until the stand-in has had n
    // requests to path and their answers were handled.
    void waitForAnswers(const std::string& path, std::size_t n = 1) {
        ASSERT_TRUE(pumpUntil([&] { return server->requestCount(path) >= n; }, 10)) << path;
        settle(0.2);
        pumpUntil([] { return false; }, 0.1);
        settle(0.2);
    }
    // Whether a one-second message (or the waiting overlay) with this text is on the screen now.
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
    // Lays the window out so tables hold the cells of their visible rows.
    template <typename Cell>
    std::shared_ptr<Cell> visibleCell(const std::shared_ptr<platform::TableView>& table, int row) {
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<Cell>(table->cellForRow(platform::IndexPath{0, row}));
    }
    std::shared_ptr<platform::ViewController> topScreen() const { return nav->topViewController(); }

    // The task as the service lists it now, as the screens receive it.
    std::shared_ptr<DBTaskItem> serviceTask(const std::string& aid) const {
        auto tasks = JsonUtils::parseTaskArrayFromArray(nlohmann::json::array({server->tasks().task(aid)}));
        return tasks.empty() ? nullptr : tasks.front();
    }

    std::unique_ptr<standin::StandinServer> server;
    std::vector<std::shared_ptr<platform::ManualPcmOutput>> outputs;
    std::shared_ptr<AQPlayerManager> clipPlayer;
    std::shared_ptr<SocialDatabase> database;
    std::optional<standin::TaskService::User> signedIn;
    int loginGates = 0;
    int musicPauses = 0;
    std::vector<std::string> opened;  // addresses handed to the open path
    std::vector<std::string> userPages;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<BaseNavigationViewController> nav;
    std::unique_ptr<platform::TestDriver> driver;
};

}  // namespace tasktest
