/*
 * Tests AboutUsViewController pushed on the settings ScreenTest window, with a
 * RecordingShareService that records each follow request together with its options and result
 * callback. open() takes an optional screen height. For any height other than 568, it writes the
 * height to the device setting and reopens a 320-wide window before creating the controller. Tests
 * check label texts and frames and render the window to pixels to inspect the two round follow
 * buttons. They tap tags through the driver, then feed outcomes back through the recorded callback
 * to check the alert.
 */
#include "settings/AboutUsViewController.h"

#include "platform/render/ViewRenderer.h"
#include "platform/ui/Painter.h"
#include "share/ShareSettings.h"
#include "../share/ShareTestSupport.h"
#include "SettingsTestSupport.h"

using namespace settingstest;

namespace {

class AboutUsViewControllerTest : public ScreenTest {
protected:
    void open(double screenHeight = 568) {
        // The setting and the window change before the controller is made, so its layout is
        // computed for the new height.
        if (screenHeight != 568) {
            platform::Settings::shared().set("device.screen_height", screenHeight);
            openWindow(platform::Rect(0, 0, 320, screenHeight));
        }
        about = std::make_shared<AboutUsViewController>();
        about->setShareService(service);
        push(about);
    }
    std::shared_ptr<sharetest::RecordingShareService> service = std::make_shared<sharetest::RecordingShareService>();
    std::shared_ptr<AboutUsViewController> about;
};

TEST_F(AboutUsViewControllerTest, ShowsTheVersionAndTheContacts) {
    open();
    EXPECT_EQ(about->titleLabel()->text(), text("title_aboutus"));
    auto version = std::static_pointer_cast<platform::Label>(driver->findByTag(AboutUsViewController::kVersionLabelTag));
    EXPECT_EQ(version->text(), "v 2.1.0");
    ASSERT_EQ(about->contactRows().size(), 3u);
    EXPECT_EQ(about->contactRows()[0]->titleLb()->text(), "Email:");
    EXPECT_EQ(about->contactRows()[0]->msgLb()->text(), " " + ShareSettings::supportEmail());
    EXPECT_EQ(about->contactRows()[1]->titleLb()->text(), text("label_service") + "QQ:");
    EXPECT_EQ(about->contactRows()[2]->titleLb()->text(), text("lable_qq") + ":");
    EXPECT_EQ(about->contactRows()[2]->msgLb()->text(), " " + ShareSettings::qqGroup());
    EXPECT_EQ(about->contactRows()[1]->frame(), platform::Rect(15, 51.5, 290, 37));
    auto title = about->contactRows()[0]->titleLb()->frame();
    // The message label starts 27 points past the title's width: a title 40 wide puts the message
    // at x 67.
    EXPECT_EQ(about->contactRows()[0]->msgLb()->frame().minX(), title.width() + 27);
}

TEST_F(AboutUsViewControllerTest, ContactTextsAreNotCutWhileTheRowHasRoom) {
    open();
    for (const auto& row : about->contactRows()) {
        const auto& label = *row->msgLb();
        // Single-line width of the text in the label's own font; the label must fit it, be at
        // least 150 wide, and end inside its row.
        const double needed = platform::measureText(label.text(), label.font(), 0, 1).width;
        EXPECT_GE(label.frame().width(), needed) << label.text();
        EXPECT_GE(label.frame().width(), 150) << label.text();
        EXPECT_LE(label.frame().maxX(), row->bounds().width()) << label.text();
    }
}

TEST_F(AboutUsViewControllerTest, TheTwoRoundFollowButtonsStandApartAndOffTheEdge) {
    open();
    // Rendered at scale 2, so at() doubles point coordinates to reach pixels.
    platform::ViewRenderer renderer(window->bounds().size, 2);
    renderer.render(*window);
    auto at = [&](double x, double y) { return renderer.pixel(int(x * 2), int(y * 2)); };
    // Colours count as equal within 0.08 on each channel, which allows for edge smoothing.
    auto near = [](platform::Color a, platform::Color b) {
        return std::abs(a.red - b.red) < 0.08 && std::abs(a.green - b.green) < 0.08 && std::abs(a.blue - b.blue) < 0.08;
    };
    const auto tencent = driver->findByTag(AboutUsViewController::kTencentButtonTag);
    const auto sina = driver->findByTag(AboutUsViewController::kSinaButtonTag);
    const auto upper = tencent->convertRectTo(tencent->bounds(), nullptr);
    const auto lower = sina->convertRectTo(sina->bounds(), nullptr);
    // The laid-out frames overlap, with the lower top above the upper bottom, so any gap must come
    // from the discs drawn inside them; band is the middle of that overlap.
    ASSERT_LT(lower.minY(), upper.maxY()) << "the buttons' frames overlap as laid out";
    // Between the discs, and between them and the screen's edge, the block's
    // own background shows, as it does just left of the buttons.
    const double band = (lower.minY() + upper.maxY()) / 2;
    // The reference colour is taken 4 points left of the upper button, on the same row.
    const auto background = at(upper.minX() - 4, band);
    for (double x = upper.minX() + 2; x < upper.maxX() - 2; x += 2)
        EXPECT_TRUE(near(at(x, band), background)) << "a disc in the shared band at x " << x;
    // Down the buttons' right edge, 2 points inside, each pixel must match the background 4 points
    // left of the upper button at the same height.
    for (double y = upper.minY() + 2; y < lower.maxY() - 2; y += 2)
        EXPECT_TRUE(near(at(upper.maxX() - 2, y), at(upper.minX() - 4, y))) << "a disc at the edge at y " << y;
}

TEST_F(AboutUsViewControllerTest, OnAShortScreenTheContactBlockStillHoldsTheVisitButton) {
    open(480);
    // At 480 high the contact block is 241 tall, and the visit button must end within it.
    EXPECT_EQ(about->contactBlock()->frame().height(), 241);
    auto visit = driver->findByTag(AboutUsViewController::kVisitButtonTag);
    EXPECT_LE(visit->frame().maxY(), 241);
}

TEST_F(AboutUsViewControllerTest, FollowButtonsFillTheFieldsOfTheirNetwork) {
    open();
    // Each tap records one follow request, in tap order; the later tap sets followType.
    ASSERT_TRUE(driver->tapTag(AboutUsViewController::kTencentButtonTag));
    ASSERT_TRUE(driver->tapTag(AboutUsViewController::kSinaButtonTag));
    ASSERT_EQ(service->follows.size(), 2u);
    EXPECT_EQ(service->follows[0].type, ShareType::kTencentWeibo);
    EXPECT_EQ(service->follows[0].account, ShareSettings::tencentWeiboAccount());
    EXPECT_EQ(service->follows[0].fieldType, 1);
    EXPECT_EQ(service->follows[1].type, ShareType::kSinaWeibo);
    EXPECT_EQ(service->follows[1].account, ShareSettings::sinaWeiboUserId());
    EXPECT_EQ(service->follows[1].fieldType, 0);
    EXPECT_EQ(about->followType(), ShareType::kSinaWeibo);
    const auto& options = service->follows[1].options;
    EXPECT_EQ(options.viewStyle, 1);
    EXPECT_TRUE(options.autoAuth);
    EXPECT_TRUE(options.allowCallback);
    EXPECT_TRUE(options.poweredByHidden);
}

TEST_F(AboutUsViewControllerTest, TheFollowOutcomeChoosesTheMessage) {
    struct Case {
        int state;
        std::optional<std::string> description;
        std::string message;
    };
    // Traced: success gives the success text, failures mentioning an idol list or an earlier
    // follow give the has-followed text, other failures show their own description, and cancel or
    // began give an empty message.
    const Case cases[] = {
        {ShareState::kSuccess, std::nullopt, text("label_success_follow")},
        {ShareState::kFail, "user is in idollist", text("label_has_followed")},
        {ShareState::kFail, "already followed", text("label_has_followed")},
        {ShareState::kFail, "token expired", "token expired"},
        {ShareState::kCancel, std::nullopt, ""},
        {ShareState::kBegan, std::nullopt, ""},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::optional<platform::Error> error;
        if (c.description) error = platform::Error{"share", 1, *c.description};
        EXPECT_EQ(AboutUsViewController::followMessage(c.state, error), c.message);
    }
    ASSERT_TRUE(driver->tapTag(AboutUsViewController::kSinaButtonTag));
    // Calling the recorded callback stands for the service's answer; settling lets the alert
    // appear.
    service->follows[0].result(ShareState::kFail, platform::Error{"share", 1, "already followed"});
    settle(0.1);
    ASSERT_TRUE(about->lastAlert());
    EXPECT_TRUE(about->lastAlert()->isVisible());
    EXPECT_EQ(about->lastAlert()->message(), text("label_has_followed"));
    EXPECT_EQ(about->lastAlert()->title(), "");
    EXPECT_EQ(about->lastAlert()->buttonTitleAtIndex(0), text("btn_ok"));
}

TEST_F(AboutUsViewControllerTest, VisitingOpensTheWebSite) {
    open();
    ASSERT_TRUE(driver->tapTag(AboutUsViewController::kVisitButtonTag));
    // opened is the list of URLs the fixture records as opened.
    EXPECT_EQ(opened, std::vector<std::string>{ShareSettings::webSite()});
}

}  // namespace
