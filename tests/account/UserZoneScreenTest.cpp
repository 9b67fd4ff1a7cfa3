/*
 * Screen tests for the page that shows another user's zone. They cover how its openers push the
 * page, what it shows signed out and signed in, how relation codes pick the follow caption and
 * request, and how follow answers change it. They also cover the count buttons and the header's
 * stretch when the page is pulled down. The fixture gives user 200 a profile in SetUp. openAndLoad
 * waits for exactly one new display-info answer and one new relationship answer. focusButton lays
 * out the window before looking the button up by tag.
 */
#include <gtest/gtest.h>

#include "AccountScreenTestSupport.h"
#include "account/FansListViewController.h"
#include "account/FocusViewController.h"
#include "account/LetterDetailViewController.h"
#include "account/VLPersonalCell.h"
#include "account/VLUserZoneViewController.h"
#include "standin/AccountService.h"

namespace {

using standin::AccountService;
using standin::SocialGraphService;

constexpr const char* kFollowPath = "/apptest/v1.php/sns/user/follow";
constexpr const char* kUnfollowPath = "/apptest/v1.php/sns/user/unfollow";

class UserZoneScreenTest : public accounttest::AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        // One count is given as a number and the other as a string; both must appear as plain
        // digits in the header.
        server.account().setProfile("200", {{"following_cnt", 4}, {"followed_by_cnt", "9"}, {"feed", 3}, {"ask", 0},
                                            {"idesc", "her signature"}});
    }
    std::shared_ptr<VLUserZoneViewController> openHer(bool followed = false) {
        auto page = VLUserZoneViewController::goToVLUserZoneWithNamePhotoIsFollowed("Her", "200", nullptr, followed);
        settle();
        return page;
    }
    std::shared_ptr<VLUserZoneViewController> openAndLoad(bool followed = false) {
        // The counts are taken before opening, so waiting for one more answer on each path waits
        // for this page's own requests and not earlier ones.
        const auto infos = server.requestsTo(AccountService::kDisplayInfoPath).size();
        const auto relations = server.requestsTo(SocialGraphService::kRelationshipPath).size();
        auto page = openHer(followed);
        waitForAnswers(AccountService::kDisplayInfoPath, infos + 1);
        waitForAnswers(SocialGraphService::kRelationshipPath, relations + 1);
        return page;
    }
    std::shared_ptr<platform::Button> focusButton() {
        // Layout runs first so the button exists with its current title when it is found by tag.
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<platform::Button>(driver->findByTag(VLUserZoneViewController::kFocusButtonTag));
    }
};

// Each opener pushes a new page. With no address and no photo, the header frame stays empty. A
// page opened with a photo shows that image and starts not followed.
TEST_F(UserZoneScreenTest, OpenersPushAFreshPageWithTheirProperties) {
    auto byUrl = VLUserZoneViewController::goToVLUserZoneWithNameIconUrl("Her", "200", std::nullopt);
    settle();
    EXPECT_EQ(topScreen(), byUrl);
    EXPECT_EQ(byUrl->titleLabel()->text(), "Her");
    EXPECT_EQ(byUrl->header()->photo()->image(), nullptr) << "no address and no photo: an empty frame";
    auto photo = platform::Image::named("someone", {30, 30});
    auto byPhoto = VLUserZoneViewController::goToVLUserZoneWithName("Him", "300", photo);
    settle();
    EXPECT_EQ(topScreen(), byPhoto);
    EXPECT_NE(byPhoto, byUrl);
    EXPECT_EQ(byPhoto->header()->photo()->image(), photo);
    EXPECT_FALSE(byPhoto->isFollowed());
}

// Signed out, the page shows the name it was opened with, offers login and sends no requests. The
// letter button still opens the letter screen for user 200.
TEST_F(UserZoneScreenTest, SignedOutShowsTheOpenersFactsOffersLoginAndRequestsNothing) {
    auto page = openHer();
    EXPECT_TRUE(loginPresentedOver(page));
    EXPECT_EQ(page->header()->nickName()->text(), "Her");
    EXPECT_TRUE(server.requestsTo(AccountService::kDisplayInfoPath).empty());
    EXPECT_TRUE(server.requestsTo(SocialGraphService::kRelationshipPath).empty());
    page->letterBtnClick();
    settle();
    auto letters = std::dynamic_pointer_cast<LetterDetailViewController>(topScreen());
    ASSERT_TRUE(letters) << "the send-letter button needs no account";
    EXPECT_EQ(letters->objUserID(), "200");
}

// The display-info request carries no token. The row with a zero count hides its number. Selecting
// rows (1,0) and (1,1) opens tasks, then shares, for 200/Her.
TEST_F(UserZoneScreenTest, LoadsCountsSignatureAndRowsFromTheDisplayInfo) {
    signInAsMe();
    auto page = openAndLoad();
    auto info = server.lastRequestTo(AccountService::kDisplayInfoPath);
    EXPECT_EQ(info.queryValue("obj_uid"), "200");
    EXPECT_EQ(info.queryValue("token"), std::nullopt);
    EXPECT_EQ(page->header()->followerCount()->text(), "9");
    EXPECT_EQ(page->header()->followingCount()->text(), "4");
    EXPECT_EQ(page->header()->signature()->text(), "her signature");
    auto tasks = visibleCell<VLPersonalCell>(page->tableView(), 0, 1);
    auto shares = visibleCell<VLPersonalCell>(page->tableView(), 1, 1);
    ASSERT_TRUE(tasks && shares);
    EXPECT_TRUE(tasks->number()->isHidden()) << "no tasks: no count";
    EXPECT_FALSE(shares->number()->isHidden());
    page->didSelectRow(*page->tableView(), {1, 0});
    page->didSelectRow(*page->tableView(), {1, 1});
    EXPECT_EQ(opened, (std::vector<std::string>{"tasks 200/Her", "shares 200/Her"}));
}

// Codes 1 and 2 count as followed, so a tap sends unfollow; codes 0 and 3 send follow. Each
// request carries my token, uid 100 and obj_uid 200, and a success flips the relation. Popping to
// the root between cases opens a fresh page each time.
TEST_F(UserZoneScreenTest, RelationCodesDecideCaptionAndRequest) {
    struct Case {
        int code;
        bool followed;
        const char* request;
    };
    const Case cases[] = {{0, false, kFollowPath}, {1, true, kUnfollowPath}, {2, true, kUnfollowPath}, {3, false, kFollowPath}};
    auto me = signInAsMe();
    server.setJsonAnswer(kFollowPath, {{"status", 1}, {"msg", "success"}});
    server.setJsonAnswer(kUnfollowPath, {{"status", 1}, {"msg", "success"}});
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        server.social().setRelationship("100", "200", c.code);
        auto page = openAndLoad();
        const auto before = server.requestsTo(c.request).size();
        EXPECT_EQ(page->isFollowed(), c.followed);
        EXPECT_EQ(page->focusStr(), text(c.followed ? "label_unfollow" : "btn_follow_someone"));
        auto button = focusButton();
        ASSERT_TRUE(button);
        EXPECT_EQ(button->currentTitle(), *page->focusStr());
        ASSERT_TRUE(driver->tap(button).ok);
        waitForAnswers(c.request, before + 1);
        auto request = server.lastRequestTo(c.request);
        EXPECT_EQ(request.queryValue("token"), "tok-me");
        EXPECT_EQ(request.formValue("uid"), "100");
        EXPECT_EQ(request.formValue("obj_uid"), "200");
        EXPECT_EQ(page->isFollowed(), !c.followed) << "a success flips the relation";
        ++sent;
        nav->popToRootViewController(false);
        settle();
    }
    EXPECT_EQ(sent, 4u);
}

// The follow succeeds and the caption switches. The unfollow answer of status 0 with "not login"
// keeps the page followed and presents login.
TEST_F(UserZoneScreenTest, TwoSuccessfulTapsFollowThenUnfollowAndNotLoginOpensTheGate) {
    signInAsMe();
    server.setJsonAnswer(kFollowPath, {{"status", 1}, {"msg", "success"}});
    server.setJsonAnswer(kUnfollowPath, {{"status", 0}, {"msg", "not login"}});
    auto page = openAndLoad();
    page->focusBtnClick();
    waitForAnswers(kFollowPath);
    EXPECT_TRUE(page->isFollowed());
    EXPECT_EQ(focusButton()->currentTitle(), text("label_unfollow"));
    page->focusBtnClick();
    waitForAnswers(kUnfollowPath);
    EXPECT_TRUE(page->isFollowed()) << "a refusal changes nothing";
    EXPECT_TRUE(loginPresentedOver(page));
}

// Each answer differs from a plain status 1 with a text message: status is out of range, text,
// null or a list, or the message is not text. None of them follows the user or presents login.
TEST_F(UserZoneScreenTest, HostileFollowAnswersChangeNothing) {
    signInAsMe();
    const nlohmann::json answers[] = {
        {{"status", 4294967297LL}, {"msg", "success"}},  // wraps to 1 when narrowed
        {{"status", -4294967295LL}, {"msg", "success"}},
        {{"status", "1"}, {"msg", "success"}},
        {{"status", nullptr}, {"msg", "success"}},
        {{"status", {1}}, {"msg", "success"}},
        {{"status", 0}, {"msg", {{"text", "not login"}}}},
        {{"status", 0}, {"msg", nullptr}},
    };
    std::size_t asked = 0;
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.dump());
        server.setJsonAnswer(kFollowPath, answer);
        auto page = openAndLoad();
        page->focusBtnClick();
        waitForAnswers(kFollowPath, ++asked);
        settle();
        EXPECT_FALSE(page->isFollowed());
        EXPECT_FALSE(loginPresentedOver(page));
        nav->popToRootViewController(false);
        settle();
    }
}

// Both list screens are opened for user 200, not for the signed-in user.
TEST_F(UserZoneScreenTest, CountButtonsOpenThatUsersLists) {
    signInAsMe();
    auto page = openAndLoad();
    page->goToUserFollowerViewController();
    settle();
    auto fans = std::dynamic_pointer_cast<FansListViewController>(topScreen());
    ASSERT_TRUE(fans);
    EXPECT_EQ(fans->obj_uid(), "200");
    nav->popViewController(false);
    settle();
    page->goToUserFollowedViewController();
    settle();
    auto focus = std::dynamic_pointer_cast<FocusViewController>(topScreen());
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->obj_uid(), "200");
}

// The expected rectangles: a pull of 60 moves the top from 20 to 50 and grows the height from 149
// to 179. A pull of 200 only reaches y 159 with height 210. Scrolling up by 30 moves y to -10 and
// keeps the height.
TEST_F(UserZoneScreenTest, PullingDownStretchesTheHeaderBackground) {
    const platform::Rect rest(0, 20, 320, 149);
    EXPECT_EQ(PersonalHeaderView::stretchedBackground(rest, -60, 20), platform::Rect(0, 50, 320, 179));
    EXPECT_EQ(PersonalHeaderView::stretchedBackground(rest, -200, 20), platform::Rect(0, 159, 320, 210));
    EXPECT_EQ(PersonalHeaderView::stretchedBackground(rest, 30, 20), platform::Rect(0, -10, 320, 149));
}

}  // namespace
