#include <string>
#include <vector>

#include "platform/services/SystemUrlOpener.h"
#include "services/AppServices.h"
#include "settings/MoreSectionViewController.h"
#include "settings/SettingsServices.h"
#include "share/ShareSettings.h"
#include "shell/AreaWiring.h"
#include "support/AppTest.h"

namespace {

class SystemAddressOpeningTest : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        platform::SystemUrlOpener::shared().reset();
    }
    void TearDown() override {
        platform::SystemUrlOpener::shared().reset();
        AppTest::TearDown();
    }
};

}  // namespace

// Rating, the update's download, the web site, banners and song pages all
// end at the desktop's address opener.
TEST_F(SystemAddressOpeningTest, EveryScreensOpenerReachesTheDesktop) {
    const std::vector<std::string> addresses = {
        MoreSectionViewController::reviewPageAddress(),
        MoreSectionViewController::productPageAddress(),
        ShareSettings::webSite(),
        "https://banner.example.com/page",
        "http://song.example.com/page",
    };
    SettingsServices::defaults().openURL(addresses[0]);
    SettingsServices::defaults().openURL(addresses[1]);
    SettingsServices::defaults().openURL(addresses[2]);
    SettingsServices::defaults().openURL(addresses[3]);
    AreaWiring::appServices().openURL(addresses[4]);
    EXPECT_EQ(platform::SystemUrlOpener::shared().opened(), addresses);
}
