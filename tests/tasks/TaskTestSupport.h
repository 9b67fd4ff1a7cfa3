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
#include "recognition/AQPlayerManager.h"
#include "records/DBTaskItem.h"
#include "records/JsonUtils.h"
#include "shell/BaseNavigationViewController.h"
#include "shell/VLController.h"
#include "standin/TaskService.h"
#include "storage/SocialDatabase.h"
#include "support/AppTest.h"
#include "support/app/ScreenHost.h"
#include "tasks/TaskServices.h"

namespace tasktest {

// A screen host with the stand-in web and upload services knowing two users,
// a clip player on a manual output, and the task screens' seams pointed at
// them: "me" is signed in unless a test signs him out.
class TaskScreenTest : public testsupport::AppTest, protected testsupport::ScreenHost {
protected:
    void SetUp() override {
        AppTest::SetUp();
        platform::AudioSession::sharedInstance().reset();
        startServer();
        pointWebApiAt(server->baseUrl());
        platform::Settings::shared().set("service.upload", server->baseUrl());
        server->tasks().addUser({"me", "tok-me", "Me", ""});
        server->tasks().addUser({"her", "tok-her", "Her", ""});
        platform::AudioDevices::shared().setOutputMaker([this] {
            outputs.push_back(std::make_shared<platform::ManualPcmOutput>());
            return outputs.back();
        });
        clipPlayer = AQPlayerManager::makeForTesting();
        database = signInUser("me", "tok-me", "Me").database;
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
        openWindow(platform::construct<BaseNavigationViewController>(std::make_shared<platform::ViewController>()));
    }
    void TearDown() override {
        closeWindow();
        TaskServices::shared() = TaskServices::defaults();
        database.reset();
        signOutUser();
        clipPlayer.reset();
        stopServer();
        platform::AudioDevices::shared().reset();
        platform::AudioSession::sharedInstance().reset();
        AppTest::TearDown();
    }

    // The task as the service lists it now, as the screens receive it.
    std::shared_ptr<DBTaskItem> serviceTask(const std::string& aid) const {
        auto tasks = JsonUtils::parseTaskArrayFromArray(nlohmann::json::array({server->tasks().task(aid)}));
        return tasks.empty() ? nullptr : tasks.front();
    }

    std::vector<std::shared_ptr<platform::ManualPcmOutput>> outputs;
    std::shared_ptr<AQPlayerManager> clipPlayer;
    std::shared_ptr<SocialDatabase> database;
    std::optional<standin::TaskService::User> signedIn;
    int loginGates = 0;
    int musicPauses = 0;
    std::vector<std::string> opened;  // addresses handed to the open path
    std::vector<std::string> userPages;
};

}  // namespace tasktest
