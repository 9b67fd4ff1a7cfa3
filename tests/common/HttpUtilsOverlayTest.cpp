#include "common/HttpUtils.h"
#include "support/AppTest.h"

class HttpUtilsOverlayTest : public testsupport::AppTest {
protected:
    std::shared_ptr<platform::View> screen = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 568));
};

TEST_F(HttpUtilsOverlayTest, TextOverlayStaysOneSecondThenFadesAndEachRemovesOnlyItself) {
    int firstDone = 0;
    HttpUtils::ShowAlertWithText("first", screen, [&] { ++firstDone; });
    advance(0.5);
    HttpUtils::ShowAlertWithText("second", screen);
    ASSERT_EQ(screen->subviews().size(), 2u);
    auto first = std::dynamic_pointer_cast<platform::Overlay>(screen->subviews()[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->detailLabel().text(), "first");
    EXPECT_EQ(first->detailLabel().fontSize(), 15);
    EXPECT_EQ(first->frame(), screen->bounds());

    advance(0.5);  // 1 s after the first: it starts to fade
    EXPECT_FALSE(first->isShowing());
    EXPECT_EQ(firstDone, 0);
    advance(platform::Overlay::kAnimationDuration);
    EXPECT_EQ(firstDone, 1);
    ASSERT_EQ(screen->subviews().size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<platform::Overlay>(screen->subviews()[0])->detailLabel().text(), "second");

    advance(0.5);
    EXPECT_TRUE(screen->subviews().empty());
}

TEST_F(HttpUtilsOverlayTest, ProgressOverlayDimsInFrontUntilHidden) {
    screen->addSubview(std::make_shared<platform::View>(platform::Rect(0, 0, 10, 10)));
    auto dialog = HttpUtils::showProgressDialog("loading", screen);
    EXPECT_EQ(screen->subviews().back(), dialog);
    EXPECT_TRUE(dialog->isDimmingBackground());
    advance(60);
    EXPECT_EQ(screen->subviews().size(), 2u);
    HttpUtils::hideProgressDialog(dialog);
    EXPECT_EQ(screen->subviews().size(), 1u);
}

TEST_F(HttpUtilsOverlayTest, NetworkTypeMapsTheRawCodes) {
    struct Case {
        int raw;
        bool available;
        int type;
    };
    for (auto c : {Case{0, false, 0}, Case{1, true, 1}, Case{2, true, 2}, Case{3, true, 3}, Case{4, true, 0},
                   Case{5, true, 4}, Case{6, true, 0}}) {
        platform::Settings::shared().set("device.network_type", c.raw);
        EXPECT_EQ(HttpUtils::isNetworkAvailable(), c.available) << c.raw;
        EXPECT_EQ(HttpUtils::getNetworkType(), c.type) << c.raw;
    }
}
