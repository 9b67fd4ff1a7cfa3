#include "settings/ActivityViewController.h"

#include "SettingsTestSupport.h"

using namespace settingstest;

namespace {

using ActivityViewControllerTest = ScreenTest;

TEST_F(ActivityViewControllerTest, LoadsTheAddressOnceUnderItsTitleWithTheLoadingOverlay) {
    auto page = std::make_shared<ActivityViewController>();
    page->set_url("http://www.zorvek.example/news?id=1");
    page->set_description("News");
    VLController::sharedInstance().pushViewController(page, false);
    EXPECT_EQ(page->titleLabel()->text(), "News");
    EXPECT_EQ(page->webView()->frame(), platform::Rect(0, 64, 320, 568 - 64));
    EXPECT_EQ(page->webView()->requestUrl(), "http://www.zorvek.example/news?id=1");
    EXPECT_TRUE(page->isLoadingWindowShowing());  // load started
    settle();
    EXPECT_FALSE(page->isLoadingWindowShowing());  // load finished
    EXPECT_EQ(page->webView()->loadLog().size(), 1u);
}

TEST_F(ActivityViewControllerTest, OnlyWebAddressesAreLoaded) {
    for (const char* address : {"", "file:///etc/passwd", "javascript:alert(1)", "not an address"}) {
        SCOPED_TRACE(address);
        auto page = std::make_shared<ActivityViewController>();
        page->set_url(address);
        page->set_description("");
        push(page);
        EXPECT_TRUE(page->webView()->loadLog().empty());
        EXPECT_EQ(page->titleLabel()->text(), "");
        EXPECT_FALSE(page->isLoadingWindowShowing());
    }
}

TEST_F(ActivityViewControllerTest, AFailedLoadHidesTheOverlayAndShowsTheReason) {
    auto page = std::make_shared<ActivityViewController>();
    page->set_url("https://www.zorvek.example/");
    VLController::sharedInstance().pushViewController(page, false);
    ASSERT_TRUE(page->isLoadingWindowShowing());
    page->didFailLoad(*page->webView(), "The host could not be found.");
    settle(0.3);
    EXPECT_FALSE(page->isLoadingWindowShowing());
    EXPECT_EQ(toasts(page->view()), std::vector<std::string>{"The host could not be found."});
}

TEST_F(ActivityViewControllerTest, TheClassOpenerPushesANewPage) {
    ActivityViewController::goToWebPage("https://www.zorvek.example/a", "A");
    settle();
    auto page = std::dynamic_pointer_cast<ActivityViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->_url(), "https://www.zorvek.example/a");
    EXPECT_EQ(page->_description(), "A");
}

}  // namespace
