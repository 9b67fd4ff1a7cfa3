#include "hall/ShareContentViewController.h"
#include "hall/VLMyShareViewController.h"

#include "HallTestSupport.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/Keyboard.h"

namespace {

using halltest::HallTest;

struct Recorder : ShareContentDelegate {
    std::vector<std::optional<platform::IndexPath>> told;
    void shareCompleteWithIndexPath(std::optional<platform::IndexPath> path) override { told.push_back(path); }
};

class ComposerTest : public HallTest {
protected:
    // Builds a composer for song md5x, passes the optional repost ids and starting text, then
    // pushes it. The composer is kept in a member so tests and send() can reach it.
    std::shared_ptr<ShareContentViewController> open(std::optional<std::string> ffid = std::nullopt,
                                                     std::optional<std::string> pfid = std::nullopt,
                                                     std::optional<std::string> initial = std::nullopt) {
        composer = ShareContentViewController::initWithMD5("md5x", "Song X", "Band");
        composer->setFfid(ffid);
        composer->setPfid(pfid);
        composer->setShareStr(initial);
        push(composer);
        return composer;
    }
    void send() {
        // An ASSERT here only ends this helper, as gtest returns from the void function; the
        // calling test runs on.
        ASSERT_TRUE(driver->tapTag(ShareContentViewController::kSendButtonTag));
    }
    std::shared_ptr<ShareContentViewController> composer;
};

TEST_F(ComposerTest, FirstHandShare) {
    signIn();
    open();
    ASSERT_TRUE(driver->typeText(composer->textView(), "hello 世界"));
    send();
    ASSERT_TRUE(waitFor([&] { return !hall->published().empty(); }));
    auto published = hall->published().front();
    EXPECT_EQ(published.md5sum, "md5x");
    EXPECT_EQ(published.comment, "hello 世界");
    // With no repost ids set, the request sends "0" for both ffid and pfid.
    EXPECT_EQ(published.ffid, "0");
    EXPECT_EQ(published.pfid, "0");
    auto request = server->firstRequestTo(standin::HallService::kAddFeedPath);
    EXPECT_EQ(request.queryValue("type"), "0001");
    EXPECT_EQ(request.queryValue("token"), "tok42");
    // A first-hand share logs "11:md5x"; a repost logs "12:md5x", as the repost test checks.
    ASSERT_TRUE(waitFor([&] { return statistics == std::vector<std::string>{"11:md5x"}; }));
    EXPECT_TRUE(showsToast(composer->view(), "label_publish_success"));
    settle(1.5);
    EXPECT_NE(top(), composer) << "a success leaves the screen a second later, also without a delegate";
}

// A share the composer says was published is seen where the user looks for
// it: first among their own shares.
TEST_F(ComposerTest, APublishedShareIsListedFirstAmongMyShares) {
    signIn();
    // User 42 already has share 501, so after publishing, the own-shares list holds two and the
    // new one must come first.
    hall->addFeed(1, standin::HallService::makeFeed("501", "42", "An earlier share"));
    open();
    ASSERT_TRUE(driver->typeText(composer->textView(), "just now"));
    send();
    ASSERT_TRUE(waitFor([&] { return showsToast(composer->view(), "label_publish_success"); }));
    settle(1.5);
    auto mine = VLMyShareViewController::initWithUserID("42", "Me");
    push(mine);
    ASSERT_TRUE(waitFor([&] { return mine->list()->feeds().size() == 2; }));
    const auto& first = mine->list()->feeds().front();
    EXPECT_EQ(first->content, "just now");
    EXPECT_EQ(mine->list()->feeds().back()->feedID, "501");
}

TEST_F(ComposerTest, TheHideKeyboardBarSitsOnTheKeyboardOrAtTheFootWithAHardwareKeyboard) {
    for (bool hardware : {false, true}) {
        platform::Settings::shared().set("device.hardware_keyboard", hardware);
        open();
        ASSERT_TRUE(driver->tap(composer->textView()).ok);
        auto bar = driver->findByTag(ShareContentViewController::kHideKeyboardTag)->superview();
        ASSERT_TRUE(bar);
        EXPECT_FALSE(bar->isHidden());
        // With a hardware keyboard the bar's bottom sits at 568; with the on-screen keyboard it
        // sits higher by Keyboard::kHeight.
        const double keyboardTop = hardware ? 568 : 568 - platform::Keyboard::kHeight;
        EXPECT_EQ(bar->frame().maxY(), keyboardTop) << (hardware ? "hardware" : "on-screen") << " keyboard";
        // Dropping the keyboard and popping the screen lets the next pass open a fresh composer
        // with the other setting.
        composer->resignKeyboard();
        composer->navigationController()->popViewController(false);
        settle();
    }
}

TEST_F(ComposerTest, RepostReferencesAndTheDelegate) {
    signIn();
    struct Case {
        std::string ffid, pfid;
    };
    // One case has the same ffid and pfid and the other has different ones. Both must reach the
    // service unchanged, and the delegate must receive the index path set beforehand.
    for (const auto& c : {Case{"42", "42"}, Case{"42", "57"}}) {
        auto recorder = std::make_shared<Recorder>();
        open(c.ffid, c.pfid);
        composer->setIndexpath(platform::IndexPath{0, 3});
        composer->setDelegate(recorder);
        send();
        ASSERT_TRUE(waitFor([&] { return recorder->told.size() == 1; }));
        EXPECT_EQ(recorder->told.front(), (platform::IndexPath{0, 3}));
        EXPECT_EQ(hall->published().back().ffid, c.ffid);
        EXPECT_EQ(hall->published().back().pfid, c.pfid);
        EXPECT_EQ(statistics.back(), "12:md5x");
        settle(1.5);
    }
}

TEST_F(ComposerTest, NotSignedInOpensTheGateAndKeepsTheText) {
    open();
    // Signed out, sending opens the login once, keeps the typed text, and makes no add request.
    ASSERT_TRUE(driver->typeText(composer->textView(), "keep me"));
    send();
    settle(0.5);
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(composer->textView()->text(), "keep me");
    EXPECT_EQ(server->requestCount(standin::HallService::kAddFeedPath), 0u);
}

TEST_F(ComposerTest, RefusalsKeepTheComposerOpen) {
    signIn();
    open();
    // A "busy" refusal only shows the failure toast. A "not login" refusal opens the login.
    // Neither case closes the screen or logs a statistic.
    server->setJsonAnswer(standin::HallService::kAddFeedPath, {{"status", 0}, {"msg", "busy"}});
    send();
    ASSERT_TRUE(waitFor([&] { return showsToast(composer->view(), "label_publish_fail"); }));
    server->setJsonAnswer(standin::HallService::kAddFeedPath, {{"status", 0}, {"msg", "not login"}});
    send();
    ASSERT_TRUE(waitFor([&] { return logins == 1; }));
    settle(1.5);
    EXPECT_EQ(top(), composer);
    EXPECT_TRUE(statistics.empty());
}

TEST_F(ComposerTest, LengthLimitRefusesAdditionsOnly) {
    // The starting text of 150 characters is over the limit, yet it is shown whole. Typing one
    // more character is refused with a toast, while deleting still takes it down to 149.
    const std::string lyric(150, 'l');
    open(std::nullopt, std::nullopt, lyric);
    EXPECT_EQ(composer->textView()->text(), lyric) << "a longer initial text is shown whole";
    ASSERT_TRUE(driver->typeText(composer->textView(), "x"));
    EXPECT_EQ(composer->textView()->text(), lyric);
    EXPECT_TRUE(showsToast(composer->view(), "label_content_out_of_limit"));
    driver->deleteBackward();
    EXPECT_EQ(composer->textView()->text().size(), 149u) << "deleting always works";
}

}  // namespace
