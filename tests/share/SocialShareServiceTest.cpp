/*
 * Tests the platform-backed SocialShareService. A share is handed at once to the recording
 * platform::SharingService, then reported as Began and then Fail on the main queue. A follow fails
 * with a description in the interface's language. networkName maps share types to the connection
 * names. The fixture resets SharingService before and after each test, so shares() holds only this
 * test's entries.
 */
#include <gtest/gtest.h>

#include "platform/services/SharingService.h"
#include "share/SocialShareService.h"
#include "support/PlatformTest.h"

namespace {

class SocialShareServiceTest : public testsupport::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        platform::SharingService::shared().reset();
    }
    void TearDown() override {
        platform::SharingService::shared().reset();
        PlatformTest::TearDown();
    }
};

TEST_F(SocialShareServiceTest, ThePlatformServiceRecordsTheShareThenReportsItBegunAndNotSent) {
    auto service = SocialShareService::platformService();
    ShareContent content;
    content.text = "Artist";
    content.url = "http://api.example/apptest/v1.php/wap/third?md5=abc";
    std::vector<int> states;
    service->shareContent(content, ShareType::kQZone, {}, true,
                          [&](int state, const std::optional<platform::Error>&) { states.push_back(state); });
    // The share is recorded synchronously, before any state has been reported.
    auto shares = platform::SharingService::shared().shares();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0].network, "QZone");
    EXPECT_EQ(shares[0].text, "Artist");
    EXPECT_EQ(shares[0].url, content.url);
    EXPECT_TRUE(states.empty());  // reported later, on the main queue
    ASSERT_TRUE(pumpUntil([&] { return states.size() == 2; }));
    // Exactly two states, in order: Began first, then Fail.
    EXPECT_EQ(states, (std::vector<int>{ShareState::kBegan, ShareState::kFail}));
}

TEST_F(SocialShareServiceTest, AFollowFailsWithADescription) {
    auto service = SocialShareService::platformService();
    std::optional<platform::Error> reported;
    // −1 marks that the callback has not run yet, which is what the wait below polls.
    int state = -1;
    service->followUser(ShareType::kSinaWeibo, "1000000001", 0, {},
                        [&](int s, const std::optional<platform::Error>& e) {
                            state = s;
                            reported = e;
                        });
    ASSERT_TRUE(pumpUntil([&] { return state != -1; }));
    EXPECT_EQ(state, ShareState::kFail);
    ASSERT_TRUE(reported);
    // In the interface's language, as the transport's own failures are.
    EXPECT_EQ(reported->localizedDescription, "网络无法连接。");
}

TEST(SocialShareServiceNames, NetworkNamesFollowTheRegisteredConnections) {
    // Both WeChat types map to the same name, "WeChat".
    const std::pair<int, const char*> cases[] = {
        {ShareType::kSinaWeibo, "SinaWeibo"}, {ShareType::kTencentWeibo, "TencentWeibo"},
        {ShareType::kQZone, "QZone"},         {ShareType::kFacebook, "Facebook"},
        {ShareType::kTwitter, "Twitter"},     {ShareType::kInstagram, "Instagram"},
        {ShareType::kWeChatSession, "WeChat"}, {ShareType::kWeChatTimeline, "WeChat"},
        {ShareType::kQQ, "QQ"},
    };
    // The numeric type labels any failing case.
    for (const auto& [type, name] : cases) EXPECT_EQ(SocialShareService::networkName(type), name) << type;
}

}  // namespace
