/*
 * Tests the screen that shows a user's question and the service's reply as two stacked cards. The
 * screen is opened through the static goToFeedbackReply, which leaves it on top of the navigation
 * stack, or by pushing an instance directly. The tests check the names, the formatted times and
 * the card geometry, which they derive from text measured at the same font and width the screen
 * uses.
 */
#include "settings/FeedbackReplyViewController.h"

#include "common/TimeUtils.h"
#include "platform/ui/DevicePixels.h"
#include "platform/ui/Painter.h"
#include "SettingsTestSupport.h"

using namespace settingstest;

namespace {

using FeedbackReplyViewControllerTest = ScreenTest;

TEST_F(FeedbackReplyViewControllerTest, TwoCardsShowTheQuestionAndTheReply) {
    user = SettingsUser{"u1", "Mia"};
    // 400 characters at a width of 240 wrap over several lines, so the card's height depends on
    // the measured text.
    std::string reply(400, 'r');
    // Times are passed as decimal strings of seconds; 1700003600 is one hour after 1700000000.
    FeedbackReplyViewController::goToFeedbackReply("Where is my song?", "1700000000", reply, "1700003600");
    settle();
    auto page = std::dynamic_pointer_cast<FeedbackReplyViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleLabel()->text(), text("title_suggestion_reply"));
    EXPECT_EQ(page->askNameLabel()->text(), "Mia");
    EXPECT_EQ(page->askTimeLabel()->text(), TimeUtils::changeTimeStampToAutoStyle1Time(1700000000));
    EXPECT_EQ(page->askLabel()->text(), "Where is my song?");
    EXPECT_EQ(page->replyNameLabel()->text(), text("label_vel_mora"));
    EXPECT_EQ(page->replyTimeLabel()->text(), TimeUtils::changeTimeStampToAutoStyle1Time(1700003600));
    auto ask = page->askView()->frame();
    EXPECT_EQ(ask.minX(), 18);
    EXPECT_EQ(ask.minY(), 84);
    EXPECT_EQ(ask.width(), 260);
    // The reply card starts 20 points below the question card's bottom edge.
    EXPECT_EQ(page->replyView()->frame().minY(), ask.maxY() + 20);
    // The text's height is taken in whole device pixels: the card's edge lies on one.
    double replyText = platform::ceilToDevicePixels(platform::measureText(reply, platform::Font::system(16), 240).height);
    // 12 plus 25 points of the card's own space, plus the text; std::max keeps at least 57 when
    // the text is short.
    EXPECT_DOUBLE_EQ(page->replyView()->frame().height(), std::max(12 + 25 + replyText, 57.0));
    double nameWidth = page->askNameLabel()->frame().width();
    // The time label starts 4 points after the name label, which itself starts at x 10, so a
    // longer name pushes the time right.
    EXPECT_DOUBLE_EQ(page->askTimeLabel()->frame().minX(), 10 + nameWidth + 4);
}

TEST_F(FeedbackReplyViewControllerTest, AnEmptyQuestionGivesTheSmallestCardAndNoUserReadsAsMe) {
    auto page = std::make_shared<FeedbackReplyViewController>();
    // A time that is not a number leaves the time label empty rather than showing a formatted
    // date.
    page->askTime = "not a time";
    push(page);
    // With no question text, the card falls back to the 57-point floor of the formula above.
    EXPECT_EQ(page->askView()->frame().height(), 57);
    EXPECT_EQ(page->askNameLabel()->text(), text("label_me"));
    EXPECT_EQ(page->askTimeLabel()->text(), "");
}

}  // namespace
