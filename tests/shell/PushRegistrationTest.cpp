#include "common/HttpUtils.h"
#include "common/VLPushUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/ShellTestSupport.h"
#include "standin/PushRegistrationService.h"

using shelltest::ShellTest;

class PushRegistrationTest : public ShellTest {};

// After start-up made the device identifier, a sign-in registers the user
// and this device with the push-registration server.
TEST_F(PushRegistrationTest, SignInRegistersTheLaunchedDevice) {
    platform::Settings::shared().set("service.push", server.baseUrl());
    launch();
    VLPushUtils::checkPushInfo(std::string("42"));
    // Registration finishes on the main loop, so the test pumps until the user ID is stored before
    // reading the server's records.
    ASSERT_TRUE(pumpUntil([] { return platform::UserDefaults::standard().stringForKey("pushUserID") == "42"; }));
    auto registrations = server.push().registrations();
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].userID, "42");
    EXPECT_EQ(registrations[0].device, platform::UserDefaults::standard().stringForKey("uuid_md5sum"));
    // The device sent is the identifier the fixture captured through setRecorderUuid during
    // launch.
    EXPECT_EQ(registrations[0].device, recorderUuid);
}

TEST_F(PushRegistrationTest, StandInRefusesARequestWithoutADevice) {
    platform::Settings::shared().set("service.push", server.baseUrl());
    HttpUtils::doGet(server.url(standin::PushRegistrationService::kRegisterPath) + "?task=register&deviceuid=1",
                     [](const std::string&) {});
    // Waiting for the request to reach the server keeps the empty check from passing before
    // anything was sent.
    ASSERT_TRUE(server.waitForRequests(standin::PushRegistrationService::kRegisterPath));
    EXPECT_TRUE(server.push().registrations().empty());
}
