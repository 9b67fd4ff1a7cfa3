#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/AnalyticsService.h"
#include "shell/VLConfig.h"
#include "shell/ZorvekAppDelegate.h"
#include "support/AppTest.h"

class ZorvekAppDelegateTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Nothing listens here: the configuration request fails at once.
        pointWebApiAt("http://127.0.0.1:9/");
        VLConfig::resetForTesting();
    }
};

TEST_F(ZorvekAppDelegateTest, FirstLaunchMakesTheDeviceIdentifierLaterLaunchesKeepIt) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject("kAutoSearchNotification", 7);
    defaults.synchronize();
    ZorvekAppDelegate delegate;
    EXPECT_TRUE(delegate.didFinishLaunchingWithOptions());
    std::string id = defaults.stringForKey("uuid_md5sum");
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(defaults.integerForKey("kAutoSearchNotification", -1), 0);
    EXPECT_TRUE(platform::AnalyticsService::shared().started());
    EXPECT_EQ(platform::AnalyticsService::shared().reportPolicy(), 7);
    EXPECT_EQ(platform::AnalyticsService::shared().channel(), "AppStore");
    ASSERT_TRUE(VLConfig::currentConfig());

    defaults.reload();  // the next launch
    ZorvekAppDelegate next;
    next.didFinishLaunchingWithOptions();
    EXPECT_EQ(defaults.stringForKey("uuid_md5sum"), id);
}

TEST_F(ZorvekAppDelegateTest, BackgroundAndForegroundPostOneNotificationEach) {
    int back = 0, front = 0;
    auto& centre = platform::NotificationCenter::defaultCenter();
    auto t1 = centre.addObserver("enter_back", [&](const auto&) { ++back; });
    auto t2 = centre.addObserver("enter_foreign", [&](const auto&) { ++front; });
    ZorvekAppDelegate delegate;
    delegate.applicationDidEnterBackground();
    delegate.applicationWillEnterForeground();
    EXPECT_EQ(back, 1);
    EXPECT_EQ(front, 1);
}
