#include <gtest/gtest.h>

#include "AccountScreenTestSupport.h"
#include "account/AccountScreenSupport.h"
#include "account/DBNoticeTable.h"
#include "account/FansListViewController.h"
#include "account/FansTableCell.h"
#include "account/FocusViewController.h"
#include "account/VLUserZoneViewController.h"
#include "account/WrapContentButton.h"
#include "common/ListCutNote.h"
#include "platform/foundation/JsonLimits.h"
#include "platform/ui/Label.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Painter.h"
#include "storage/SocialDatabase.h"
#include "support/RealTimeBound.h"

namespace {

using standin::SocialGraphService;

constexpr const char* kFollowPath = "/apptest/v1.php/sns/user/follow";
constexpr const char* kUnfollowPath = "/apptest/v1.php/sns/user/unfollow";

class FollowListScreenTest : public accounttest::AccountScreenTest {
protected:
    // Counts the answers already given on the path before pushing, so reopening the same list in a
    // loop waits for this screen's own answer and not an earlier one. The list's id is set before
    // it is pushed, so its first load already asks for that user.
    template <typename List>
    std::shared_ptr<List> open(const char* path, const std::string& objUid = "", double realSeconds = 0) {
        const auto before = server.requestsTo(path).size();
        auto list = std::make_shared<List>();
        list->setObj_uid(objUid);
        push(list);
        waitForAnswers(path, before + 1, realSeconds);
        return list;
    }
    // Returns only a cell the table has laid out; a row scrolled out of view must be scrolled in
    // first.
    std::shared_ptr<FansTableCell> row(const std::shared_ptr<FollowListViewController>& list, int index) {
        return visibleCell<FansTableCell>(list->tableView(), index);
    }
    // Takes the first visible alert among the window's direct subviews and returns null when none
    // shows, which the tests assert against.
    std::shared_ptr<platform::AlertView> shownAlert() const {
        for (const auto& view : window->subviews())
            if (auto alert = std::dynamic_pointer_cast<platform::AlertView>(view); alert && alert->isVisible()) return alert;
        return nullptr;
    }
};

// Three followers with codes 1, 3 and 2 map in that order to the mutual, follow and
// already-followed captions checked in the loop below.
TEST_F(FollowListScreenTest, FollowersOfTheSignedInUserShowEachRelation) {
    signInAsMe();
    auto item3 = SocialGraphService::item("201", "Ann", 3);
    // A null city checks that nulls in a person's record are blanked when the list is read.
    item3["user_info"]["city"] = nullptr;
    server.social().setFollowers("100", nlohmann::json::array({SocialGraphService::item("200", "Her", 1), item3,
                                         SocialGraphService::item("202", "Bob", 2)}));
    // No id is passed, so the list must ask for the signed-in user's id, 100, and keep it as its
    // own.
    auto list = open<FansListViewController>(SocialGraphService::kFollowersPath);
    auto request = server.lastRequestTo(SocialGraphService::kFollowersPath);
    EXPECT_EQ(request.queryValue("token"), "tok-me");
    EXPECT_EQ(request.formValue("uid"), "100");
    EXPECT_EQ(request.formValue("obj_uid"), "100") << "an empty id means the signed-in user";
    EXPECT_EQ(list->obj_uid(), "100");
    EXPECT_EQ(list->titleLabel()->text(), text("label_follower"));
    ASSERT_EQ(list->items().size(), 3u);
    EXPECT_EQ(list->items()[1]["user_info"]["city"], "") << "the followers list blanks nulls";
    const char* captions[] = {"label_following_eachother", "label_following", "label_has_followed"};
    for (int i = 0; i < 3; ++i) {
        auto cell = row(list, i);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->focusBtn()->label()->text(), text(captions[i])) << i;
    }
    EXPECT_EQ(row(list, 0)->nickName()->text(), "Her");
}

// The empty text must wait for the answer, or a slow service would look like a user with no
// followers.
TEST_F(FollowListScreenTest, NothingHereYetWaitsForTheListToCome) {
    signInAsMe();
    auto emptyTextShown = [](const std::shared_ptr<FollowListViewController>& list) {
        auto label = list->tableView()->emptyLabel();
        return label && !label->isHidden() && !label->text().empty();
    };
    // Held, the answer stays unsent for the five seconds of settling, so the list is checked while
    // the request is open.
    server.hold(SocialGraphService::kFollowersPath);
    auto list = std::make_shared<FansListViewController>();
    push(list);
    settle(5);
    EXPECT_TRUE(list->items().empty());
    EXPECT_FALSE(emptyTextShown(list)) << "the service has not answered yet";
    server.release(SocialGraphService::kFollowersPath);
    waitForAnswers(SocialGraphService::kFollowersPath, 1);
    EXPECT_TRUE(emptyTextShown(list)) << "an empty list came";
}

// Following someone with code 3 turns the row into code 1, shown as mutual, and posts one
// user-info update notice.
TEST_F(FollowListScreenTest, FollowingACode3FollowerMakesThemMutualAndReloads) {
    signInAsMe();
    server.social().setFollowers("100", nlohmann::json::array({SocialGraphService::item("201", "Ann", 3)}));
    server.setJsonAnswer(kFollowPath, {{"status", 1}, {"msg", "success"}});
    auto list = open<FansListViewController>(SocialGraphService::kFollowersPath);
    // The reload that follows the change fails, so the row keeps what the change made of it.
    server.fail(SocialGraphService::kFollowersPath, standin::Failure::ServerError, 1);
    int updates = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        "kNotificationUpdateUserInfo", [&](const platform::Notification&) { ++updates; });
    ASSERT_EQ(list->items().size(), 1u);
    auto cell = row(list, 0);
    ASSERT_TRUE(cell);
    auto tapped = driver->tap(cell->focusBtn());
    ASSERT_TRUE(tapped.ok) << tapped.error;
    waitForAnswers(kFollowPath);
    EXPECT_EQ(server.lastRequestTo(kFollowPath).formValue("obj_uid"), "201");
    // Two answers on the followers path: the first load and the reload after the follow, which
    // fails here.
    waitForAnswers(SocialGraphService::kFollowersPath, 2);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(list->items()[0]["relationship"], "1");
    EXPECT_EQ(row(list, 0)->focusBtn()->label()->text(), text("label_following_eachother"));
}

// The unfollow is confirmed through an alert; cancel must send nothing, and the other button
// unfollows and reloads.
TEST_F(FollowListScreenTest, UnfollowingAsksFirstAndLeavesTheRowAsNotFollowed) {
    signInAsMe();
    server.social().setFollowing("100", nlohmann::json::array({SocialGraphService::item("202", "Bob", 2)}));
    server.setJsonAnswer(kUnfollowPath, {{"status", 1}, {"msg", "success"}});
    auto list = open<FocusViewController>(SocialGraphService::kFollowingPath);
    EXPECT_EQ(list->titleLabel()->text(), FocusViewController::kTitle);
    list->focusBtnClick(0);
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), text("label_confirm_unfollow"));
    ASSERT_TRUE(driver->tap(alert->buttonAtIndex(alert->cancelButtonIndex())).ok);
    settle(0.5);
    EXPECT_TRUE(server.requestsTo(kUnfollowPath).empty()) << "cancel does nothing";
    // The following list is emptied before the confirmed unfollow, so the reload that follows has
    // no rows left.
    server.social().setFollowing("100", nlohmann::json::array());
    list->focusBtnClick(0);
    alert = shownAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(driver->tap(alert->buttonAtIndex(alert->firstOtherButtonIndex())).ok);
    waitForAnswers(kUnfollowPath);
    waitForAnswers(SocialGraphService::kFollowingPath, 2);
    EXPECT_TRUE(list->items().empty()) << "the reload no longer lists him";
}

// A mutual row (code 1) goes back to code 3 after unfollowing, and stays so because the reload
// fails.
TEST_F(FollowListScreenTest, UnfollowInTheFollowersListLeavesCode3UntilTheReload) {
    signInAsMe();
    server.social().setFollowers("100", nlohmann::json::array({SocialGraphService::item("200", "Her", 1)}));
    server.setJsonAnswer(kUnfollowPath, {{"status", 1}, {"msg", "success"}});
    auto list = open<FansListViewController>(SocialGraphService::kFollowersPath);
    // The reload that follows the change fails, so the row keeps what the change made of it.
    server.fail(SocialGraphService::kFollowersPath, standin::Failure::ServerError, 1);
    list->focusBtnClick(0);
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(driver->tap(alert->buttonAtIndex(alert->firstOtherButtonIndex())).ok);
    waitForAnswers(kUnfollowPath);
    waitForAnswers(SocialGraphService::kFollowersPath, 2);
    EXPECT_EQ(list->items()[0]["relationship"], "3");
    EXPECT_EQ(row(list, 0)->focusBtn()->label()->text(), text("label_following"));
}

// Rows with codes 2 and 0 each open that user's page, with the uid and nickname carried over from
// the row.
TEST_F(FollowListScreenTest, RowTapOpensTheUserAsFollowedForCodes1And2) {
    signInAsMe();
    // The list belongs to user 300, not the signed-in 100, so the request's obj_uid must be 300.
    server.social().setFollowing("300", nlohmann::json::array({SocialGraphService::item("202", "Bob", 2), SocialGraphService::item("203", "Cy", 0)}));
    auto list = open<FocusViewController>(SocialGraphService::kFollowingPath, "300");
    EXPECT_EQ(server.lastRequestTo(SocialGraphService::kFollowingPath).formValue("obj_uid"), "300");
    list->didSelectRow(*list->tableView(), {0, 0});
    settle();
    auto page = std::dynamic_pointer_cast<VLUserZoneViewController>(topScreen());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->uid(), "202");
    EXPECT_EQ(page->nickName(), "Bob");
    // Popping without animation returns to the list before the second row is selected.
    nav->popViewController(false);
    settle();
    list->didSelectRow(*list->tableView(), {0, 1});
    settle();
    page = std::dynamic_pointer_cast<VLUserZoneViewController>(topScreen());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->uid(), "203");
}

// Elements that are no person's record (damaged answers) never become rows
// without a name; a list left with none shows its empty text.
TEST_F(FollowListScreenTest, OnlyRecordsOfAPersonBecomeRows) {
    signInAsMe();
    const auto good = SocialGraphService::item("200", "Her", 1);
    struct Case {
        const char* name;
        nlohmann::json items;
        std::size_t rows;
    };
    // Each case's last field is the number of rows that must survive; only the good record among
    // the damaged ones is kept.
    const Case cases[] = {
        {"numbers", nlohmann::json::array({1, 2}), 0},
        {"an empty object", nlohmann::json::array({nlohmann::json::object()}), 0},
        {"no user info", nlohmann::json::parse(R"([{"uid":"7","user_info":null}])"), 0},
        {"user info of the wrong kind", nlohmann::json::parse(R"([{"uid":"7","user_info":"Ann"}])"), 0},
        {"one good among damaged ones", nlohmann::json::array({nullptr, good, "x", nlohmann::json::array()}), 1},
    };
    // Both list kinds go through the same cases, each opened fresh and popped afterwards.
    for (bool followers : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (followers ? ", followers" : ", following"));
            std::shared_ptr<FollowListViewController> list;
            if (followers) {
                server.social().setFollowers("100", c.items);
                list = open<FansListViewController>(SocialGraphService::kFollowersPath);
            } else {
                server.social().setFollowing("100", c.items);
                list = open<FocusViewController>(SocialGraphService::kFollowingPath);
            }
            ASSERT_EQ(list->items().size(), c.rows);
            EXPECT_EQ(list->tableView()->numberOfRows(0), int(c.rows));
            if (c.rows) EXPECT_EQ(row(list, 0)->nickName()->text(), "Her");
            else EXPECT_FALSE(list->tableView()->emptyText().empty());
            nav->popViewController(false);
            settle();
        }
    }
}

// An answer with more values than the JSON reader allows is cut to the people that fit; the list
// keeps them in order, shows a note at its end and says so once when the list arrives.
TEST_F(FollowListScreenTest, AListTooLongToTakeWholeShowsItsFirstPartAndSaysTheRestWasLeftOut) {
    // 60,000 people of six values each: more values than an answer may hold,
    // in under the answer's byte bound.
    constexpr int kPeople = 60000;
    // A few megabytes served, read and laid out: far more than a usual answer.
    const double kLargeAnswerWait = testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds);
    // Six values a person, within one less than the value bound: with a bound of 601, 100 people
    // would be kept. The uids run from 1000, so the last one kept is 1000 plus kept minus one.
    const std::size_t kept = (platform::kMaxJsonValues - 1) / 6;
    signInAsMe();
    auto people = nlohmann::json::array();
    for (int i = 0; i < kPeople; ++i) people.push_back(SocialGraphService::item(std::to_string(1000 + i), "P" + std::to_string(i), 3));
    for (bool followers : {true, false}) {
        SCOPED_TRACE(followers ? "followers" : "following");
        std::shared_ptr<FollowListViewController> list;
        if (followers) {
            server.social().setFollowers("100", people);
            list = open<FansListViewController>(SocialGraphService::kFollowersPath, "", kLargeAnswerWait);
        } else {
            server.social().setFollowing("100", people);
            list = open<FocusViewController>(SocialGraphService::kFollowingPath, "", kLargeAnswerWait);
        }
        // The wait is long because a few megabytes are served, read and laid out before the rows
        // appear.
        ASSERT_TRUE(pumpUntil([&] { return list->items().size() == kept; }, kLargeAnswerWait));
        settle(0.2);
        EXPECT_TRUE(showsMessage(ListCutNote::text(kept))) << "said when the list comes";
        EXPECT_EQ(list->tableView()->numberOfRows(0), int(kept));
        EXPECT_EQ(list->items().front()["uid"], "1000");
        EXPECT_EQ(list->items().back()["uid"], std::to_string(1000 + kept - 1));
        auto note = std::dynamic_pointer_cast<platform::Label>(list->tableView()->tableFooterView());
        ASSERT_TRUE(note) << "the end of the list says the rest was left out";
        EXPECT_EQ(note->text(), ListCutNote::text(kept));
        // The last kept row is scrolled into view and laid out, since row() only finds laid-out
        // cells.
        list->tableView()->scrollToRow({0, int(kept) - 1}, platform::TableView::ScrollPosition::Bottom, false);
        window->layoutIfNeeded();
        auto last = row(list, int(kept) - 1);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->nickName()->text(), "P" + std::to_string(kept - 1));
        // A list that fits again takes the note away.
        if (followers) server.social().setFollowers("100", nlohmann::json::array({people[0]}));
        else server.social().setFollowing("100", nlohmann::json::array({people[0]}));
        // Reloading with one person, which fits, must drop the footer note.
        list->loadData();
        ASSERT_TRUE(pumpUntil([&] { return list->items().size() == 1; }, testsupport::realTimeBound(30)));
        EXPECT_FALSE(list->tableView()->tableFooterView());
        nav->popViewController(false);
        settle();
    }
}

// With nobody signed in the following list opens the sign-in gate, shows no rows and sends no
// request.
TEST_F(FollowListScreenTest, SignedOutFollowingListOpensTheGateAndShowsNothing) {
    auto list = std::make_shared<FocusViewController>();
    push(list);
    EXPECT_TRUE(loginPresentedOver(list));
    EXPECT_TRUE(list->items().empty());
    EXPECT_TRUE(server.requestsTo(SocialGraphService::kFollowingPath).empty());
}

// A follow notice that is pulled but unread is stored first; opening the followers list must mark
// it read.
TEST_F(FollowListScreenTest, OpeningTheFollowersListMarksFollowNoticesRead) {
    auto me = signInAsMe();
    auto db = me->socialDatabase();
    ASSERT_TRUE(db);
    DBNoticeTable::addNoticeID({7}, *db->queue());
    auto notice = std::make_shared<DBNoticeItem>();
    notice->noticeID = 7;
    notice->noticeType = 3;
    notice->userID = "200";
    notice->userName = "Her";
    notice->postTime = "1400000000";
    DBNoticeTable::markNoticePulled({notice}, *db->queue());
    ASSERT_TRUE(DBNoticeTable::hasUnreadNotice(*db->queue()));
    open<FansListViewController>(SocialGraphService::kFollowersPath);
    // The marking is not awaited by the open, so the unread state is polled until it clears.
    ASSERT_TRUE(
        pumpUntil([&] { return !DBNoticeTable::hasUnreadNotice(*db->queue()); }, testsupport::realTimeBound(5)));
}

// The button's right edge stays at 312 (282 plus 30) while its width becomes 30 plus the width of
// the last title only, with the label placed 20 in.
TEST(WrapContentButtonTest, GrowsLeftwardsByTheLastTitleOnly) {
    auto button = platform::construct<WrapContentButton>(platform::Rect(282, 18, 30, 25));
    auto bg = platform::Image::named("bg", {60, 25});
    button->setButtonTitle("a much longer title", bg);
    button->setButtonTitle("short", bg);
    const double w = platform::measureText("short", platform::Font::system(12)).width;
    EXPECT_DOUBLE_EQ(button->frame().width(), 30 + w);
    EXPECT_DOUBLE_EQ(button->frame().maxX(), 312);
    EXPECT_EQ(button->label()->frame(), platform::Rect(20, 0, w, 25));
    // With the background removed, setting the same title again must not set a background, since
    // an unchanged title does nothing.
    button->setBackgroundImage(nullptr);
    button->setButtonTitle("short", bg);
    EXPECT_EQ(button->backgroundImage(platform::ControlState::Normal), nullptr) << "the same title changes nothing";
}

}  // namespace

namespace {

// Accepts whole ints, doubles with no fraction and strings of digits; anything outside int range,
// any other type and other text give -1.
TEST(RelationCodeTest, OnlyAnIntOrItsDigitsIsARelationCode) {
    struct Case {
        nlohmann::json value;
        int code;
    };
    const Case cases[] = {
        {1, 1},
        {2.0, 2},
        {"3", 3},
        {1e300, -1},
        {-1e300, -1},
        {4294967297LL, -1},   // would wrap to 1
        {18446744073709551615ULL, -1},
        {-4294967295LL, -1},
        {"12345678901", -1},
        {"x1", -1},
        {nullptr, -1},
        {nlohmann::json::array({1}), -1},
        {nlohmann::json::object(), -1},
    };
    // Each value is dumped on failure, so a failing case shows which input it was.
    for (const auto& c : cases) EXPECT_EQ(accountscreens::relationCode(c.value), c.code) << c.value.dump();
}

}  // namespace
