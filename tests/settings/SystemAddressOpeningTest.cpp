/*
 * Checks that the settings and app-services openURL seams end at
 * platform::SystemUrlOpener::shared(), and which addresses the default canOpenURL accepts. The
 * fixture resets the opener's record before and after each test, so opened() holds only this
 * test's addresses.
 */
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
    // The calls run in the list's order, so opened() must equal the list exactly; the last address
    // goes through AreaWiring's app services instead.
    SettingsServices::defaults().openURL(addresses[0]);
    SettingsServices::defaults().openURL(addresses[1]);
    SettingsServices::defaults().openURL(addresses[2]);
    SettingsServices::defaults().openURL(addresses[3]);
    AreaWiring::appServices().openURL(addresses[4]);
    EXPECT_EQ(platform::SystemUrlOpener::shared().opened(), addresses);
}

// The settings' links are offered only where the desktop would open them.
TEST_F(SystemAddressOpeningTest, SettingsOfferOnlyWhatTheOpenerHandsOn) {
    struct Case {
        std::string url;
        bool offered;
    };
    // An upper-case scheme and an itms-apps address with a host are accepted; userinfo before the
    // host, a space, a tab, nothing after the scheme and a script scheme are refused.
    const Case cases[] = {
        {"https://example.com/a", true},
        {"HTTP://example.com/", true},
        {"itms-apps://store.example.com/app/id42", true},
        {"http://evil.example@bank.example/", false},
        {"https://example.com/a b", false},
        {"https://example.com/\t", false},
        {"https://", false},
        {"itms-apps://", false},
        {"javascript:alert(1)", false},
    };
    // The defaults themselves, not the shared slot, so the real check is the one tested.
    auto services = SettingsServices::defaults();
    for (const auto& c : cases) EXPECT_EQ(services.canOpenURL(c.url), c.offered) << c.url;
}
