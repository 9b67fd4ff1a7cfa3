/*
 * Tests push registration against a local HTTP server reached through the service.push setting.
 * checkPushInfo sends a register request carrying the user id, device name and sound flag, and
 * once the request succeeds it stores the id under pushUserID. signIn waits both for the request
 * count and for the stored id.
 */
#include "common/VLPushUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "standin/StandinServer.h"
#include "support/AnswersHandled.h"
#include "support/AppTest.h"

class VLPushUtilsTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        platform::Settings::shared().set("service.push", server.baseUrl());
        server.route("GET", path, [](const standin::LoggedRequest&) { return standin::Answer::text("ok"); });
    }
    void signIn(const std::string& uid, size_t expectedRequests) {
        VLPushUtils::checkPushInfo(uid);
        ASSERT_TRUE(server.waitForRequests(path, expectedRequests));
        ASSERT_TRUE(pumpUntil([&] { return platform::UserDefaults::standard().stringForKey("pushUserID") == uid; }));
    }
    standin::StandinServer server;
    const std::string path = "newappversion/apptest/daemon/push/APNs/registerDevice.php";
};

TEST_F(VLPushUtilsTest, RegistersOncePerUserAndAgainForAnotherUser) {
    signIn("u&1", 1);
    auto sent = server.requestsTo(path);
    EXPECT_EQ(sent[0].queryValue("task"), "register");
    EXPECT_EQ(sent[0].queryValue("deviceuid"), "u&1");
    EXPECT_EQ(sent[0].queryValue("devicename"), platform::UserDefaults::standard().stringForKey("uuid_md5sum"));
    EXPECT_EQ(sent[0].queryValue("pushsound"), "enabled");

    // The same id again: after a short pump no further request has gone out.
    VLPushUtils::checkPushInfo(std::string("u&1"));
    pumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(server.requestCount(path), 1u);

    signIn("u2", 2);
}

TEST_F(VLPushUtilsTest, AFailedRegistrationIsTriedAgainAtTheNextSignIn) {
    // Only the first answer fails, so no id is stored and the next sign-in with the same id sends
    // a second request.
    server.fail(path, standin::Failure::ServerError, 1);
    VLPushUtils::checkPushInfo(std::string("u1"));
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, path, 1); }));
    pumpUntil([] { return false; }, 0.1);
    EXPECT_FALSE(platform::UserDefaults::standard().hasKey("pushUserID"));
    signIn("u1", 2);
}
