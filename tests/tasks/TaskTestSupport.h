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
#include "services/AppServices.h"
#include "kit/BaseNavigationViewController.h"
#include "kit/VLController.h"
#include "standin/TaskService.h"
#include "storage/SocialDatabase.h"
#include "support/AppTest.h"
#include "support/ScopedServices.h"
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
        // The task rows, the task's card and its answer rows take their
        // heights from measured texts unrounded; until they are placed on
        // the grid they are noted.
        offGrid = testsupport::OffGrid::Noted;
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
        app->currentUser = [this]() -> std::optional<SignedInUser> {
            if (!signedIn) return std::nullopt;
            return SignedInUser{signedIn->uid, signedIn->token, signedIn->nickname, signedIn->iconUrl, database, {}};
        };
        app->goToLogin = [this](const std::shared_ptr<platform::ViewController>&) { ++loginGates; };
        app->openUserZone = [this](const std::string& name, const std::string& uid,
                                   std::shared_ptr<platform::Image> photo, std::optional<bool>) {
            userPages.push_back(name + "/" + uid + (photo ? "/photo" : ""));
        };
        app->openURL = [this](const std::string& url) { opened.push_back(url); };
        taskServices->clipPlayer = [p = clipPlayer] { return p; };
        taskServices->pauseMusic = [this] { ++musicPauses; };
        signedIn = standin::TaskService::User{"me", "tok-me", "Me", ""};
        openWindow(platform::construct<BaseNavigationViewController>(std::make_shared<platform::ViewController>()));
    }
    void TearDown() override {
        closeWindow();
        taskServices.restore();
        app.restore();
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

    // Types 138 Chinese characters into the field through the keyboard, then
    // two more: the 139th is taken, the 140th refused with the out-of-limit
    // message. Call it under ASSERT_NO_FATAL_FAILURE.
    template <typename Field>
    void typeChineseUpToTheLimit(const std::shared_ptr<Field>& field) {
        std::string chinese;
        for (int i = 0; i < 138; ++i) chinese += "\xE6\xAD\x8C";
        ASSERT_TRUE(driver->typeText(field, chinese).ok);
        ASSERT_TRUE(driver->typeText("\xE6\x9B\xB2").ok);  // the 139th character is taken
        EXPECT_EQ(field->text(), chinese + "\xE6\x9B\xB2");
        EXPECT_FALSE(showsMessage(text("label_content_out_of_limit")));
        ASSERT_TRUE(driver->typeText("\xE6\x9B\xB2").ok);  // the 140th is refused
        EXPECT_EQ(field->text(), chinese + "\xE6\x9B\xB2");
        EXPECT_TRUE(showsMessage(text("label_content_out_of_limit")));
    }

    testsupport::ScopedServices<AppServices> app;
    testsupport::ScopedServices<TaskServices> taskServices;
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
