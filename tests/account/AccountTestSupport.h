#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "account/MsgManager.h"
#include "account/NoticeManager.h"
#include "services/UserManager.h"
#include "platform/foundation/Error.h"
#include "platform/services/SocialAuthService.h"
#include "recognition/RecordSingleton.h"
#include "standin/AccountService.h"
#include "standin/StandinServer.h"
#include "storage/VelmoDatabase.h"
#include "support/AppTest.h"

namespace accounttest {

// What one completion of a UserManager operation reported.
struct Outcome {
    bool done = false;
    bool success = false;
    std::optional<platform::Error> error;
    int calls = 0;
};

// An application test against its own stand-in, with the signed-in user and
// the main database forgotten, as at a fresh launch.
class AccountTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        pointWebApiAt(server.baseUrl());
        VelmoDatabase::closeForRelaunch();
        UserManager::closeForRelaunch();
        platform::SocialAuthService::shared().reset();
        MsgManager::sharedInstance()->resetForTesting();
        NoticeManager::sharedInstance()->resetForTesting();
        RecordSingleton::getInstance()->setUuid("device-uuid-1");
    }
    void TearDown() override {
        UserManager::closeForRelaunch();
        VelmoDatabase::closeForRelaunch();
        AppTest::TearDown();
    }

    // As a new launch would: the table is read again.
    void relaunch() {
        UserManager::closeForRelaunch();
        VelmoDatabase::closeForRelaunch();
    }

    UserManager::Completion recorder(Outcome& outcome) {
        return [&outcome](bool ok, const std::optional<platform::Error>& error) {
            outcome.done = true;
            outcome.success = ok;
            outcome.error = error;
            ++outcome.calls;
        };
    }
    Outcome waitFor(Outcome& outcome) {
        EXPECT_TRUE(pumpUntil([&] { return outcome.done; })) << "the completion never ran";
        return outcome;
    }

    static nlohmann::json profile(const std::string& nickname) {
        return {{"nickname", nickname},
                {"idesc", "signature of " + nickname},
                {"sex", 1},
                {"photourl", "http://127.0.0.1:9/img/" + nickname + ".jpg"},
                {"photo_time", "1400000000"},
                {"following_cnt", 3},
                {"followed_by_cnt", "7"},
                {"collect_cnt", 11},
                {"feed", 5},
                {"ask", 2},
                {"tag", {{"status", 1}, {"content", {{{"tag_id", "4"}, {"tag_name", "rock"}}}}}}};
    }

    // Adds the account and signs in as it.
    std::shared_ptr<UserManager> signIn(const std::string& email, const std::string& uid, const std::string& token,
                                        const std::string& nickname = "ann") {
        server.account().addUser(email, "secret1", uid, token, profile(nickname));
        Outcome outcome;
        UserManager::logInWithEmailInBackground(email, "secret1", recorder(outcome));
        waitFor(outcome);
        EXPECT_TRUE(outcome.success);
        return UserManager::currentUser();
    }

    // The social network of the share type answers with this user, and the
    // sign-in through it runs to its completion.
    Outcome logInThrough(int shareType, const std::string& key, platform::SocialAuthService::NetworkUser user) {
        platform::SocialAuthService::Result answer;
        answer.success = true;
        answer.user = std::move(user);
        platform::SocialAuthService::shared().setAnswer(shareType, answer);
        Outcome outcome;
        UserManager::logInWithShareTypeInBackground(shareType, key, recorder(outcome));
        return waitFor(outcome);
    }
    // The same for a user the network knows only by its id.
    Outcome logInThrough(int shareType, const std::string& key, const std::string& uid) {
        platform::SocialAuthService::NetworkUser user;
        user.uid = uid;
        return logInThrough(shareType, key, std::move(user));
    }

    standin::StandinServer server;
};

}  // namespace accounttest
