/*
 * Tests the share page of VLHallViewController: how its categories load (from the service, from
 * the cache, after a cut-off request), what the feed requests carry, the category drop-down,
 * paging, a failed refresh, the reload after a sign-in, the two-page scroll, and a screenshot
 * comparison. SetUp puts three feeds in category 3 and one in category 1. open() pushes the screen
 * and waits until the list has rows. rows(), shownIds() and squareRequests() read the table, the
 * delegate's feeds and the count of requests to the square path.
 */
#include "hall/VLHallViewController.h"

#include "HallTestSupport.h"
#include "support/AnswersHandled.h"
#include "support/snapshot/SnapshotMatcher.h"
#include "hall/SortTableViewCell.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

using halltest::HallTest;
using standin::HallService;

class HallScreenTest : public HallTest {
protected:
    void SetUp() override {
        HallTest::SetUp();
        // The device's language (zh-Hans) asks for "zh" names.
        hall->setCategories("zh", {{3, "Pop"}, {1, "Rock"}});
        // Feeds 101 to 103 by user 7 are shown newest first: 103, 102, 101.
        for (int i = 1; i <= 3; ++i) hall->addFeed(3, HallService::makeFeed(std::to_string(100 + i), "7", "Pop " + std::to_string(i)));
        hall->addFeed(1, HallService::makeFeed("900", "8", "Rock 1"));
    }
    void open() {
        screen = std::make_shared<VLHallViewController>();
        push(screen);
        waitFor([&] { return rows() > 0; });
        settle(1.5);  // the task page's refusal (nobody signed in) shows its toast and lets it go
    }
    int rows() const { return screen->shareTableView()->numberOfRows(0); }
    std::vector<std::string> shownIds() const {
        std::vector<std::string> ids;
        for (const auto& f : screen->shareTableViewDelegate()->feeds()) ids.push_back(f->feedID.value_or(""));
        return ids;
    }
    size_t squareRequests() const { return server->requestCount(HallService::kSquarePath); }
    std::shared_ptr<VLHallViewController> screen;
};

TEST_F(HallScreenTest, FirstStartFetchesCategoriesAndShowsTheFirstOnesFeeds) {
    // Category 3 is shown because it comes first in the service's answer. The square request asks
    // for 20 feeds from max_id 0 in agr_num 3, sending an empty token and uid.
    open();
    ASSERT_EQ(screen->sortTypes().size(), 2u);
    EXPECT_EQ(screen->sortTypes()[0]->typeID, 3) << "the service's order in this run";
    EXPECT_EQ(screen->sortIndex(), 0);
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"103", "102", "101"}));
    EXPECT_EQ(screen->shareTableViewDelegate()->source(), "src_hall_3");
    auto request = server->lastRequestTo(HallService::kSquarePath);
    EXPECT_EQ(request.queryValue("count"), "20");
    EXPECT_EQ(request.queryValue("max_id"), "0");
    EXPECT_EQ(request.queryValue("agr_num"), "3");
    EXPECT_EQ(request.queryValue("token"), "") << "nobody signed in: sent all the same";
    EXPECT_EQ(request.formValue("uid"), "");
    // The cache keeps the list, in key order.
    auto cached = DBHallFeedSortTypeItem::loadItems();
    ASSERT_EQ(cached.size(), 2u);
    EXPECT_EQ(cached[0]->typeID, 1);
}

TEST_F(HallScreenTest, NextStartUsesTheCacheUntilTheServiceAnswers) {
    auto a = std::make_shared<DBHallFeedSortTypeItem>();
    a->typeID = 3;
    a->typeName = "Pop";
    auto b = std::make_shared<DBHallFeedSortTypeItem>();
    b->typeID = 1;
    b->typeName = "Rock";
    // The categories are cached before the screen opens while every categories request is dropped,
    // so the screen works from the cache. Key order puts category 1 first, showing Rock's only
    // feed, 900.
    ASSERT_TRUE(DBHallFeedSortTypeItem::saveItems({a, b}));
    server->fail(HallService::kCategoriesPath, standin::Failure::Drop);
    open();
    ASSERT_EQ(screen->sortTypes().size(), 2u);
    EXPECT_EQ(screen->sortTypes()[0]->typeID, 1) << "key order after a restart";
    EXPECT_EQ(shownIds(), std::vector<std::string>{"900"});
}

// The one category request of the start is cut off (a reset, the network
// briefly down): the hall says so instead of showing an empty list, and the
// user's next pull asks for the categories again, then for the first one's
// feeds.
TEST_F(HallScreenTest, ACategoryListCutOffIsSaidAndTheNextPullAsksAgain) {
    // Only the first categories request is dropped. Without categories no square request goes out,
    // and the failure shows as overlay text.
    server->fail(HallService::kCategoriesPath, standin::Failure::Drop, 1);
    screen = std::make_shared<VLHallViewController>();
    push(screen);
    ASSERT_TRUE(waitFor([&] { return testsupport::answersHandled(*server, HallService::kCategoriesPath, 1); }));
    settle(0.3);
    EXPECT_TRUE(screen->sortTypes().empty());
    EXPECT_EQ(squareRequests(), 0u);
    const auto said = overlayTexts(screen->view());
    EXPECT_FALSE(said.empty()) << "the failure is said";

    // After the overlay time, a pull asks for the categories a second time and then loads Pop's
    // three feeds.
    settle(2);
    screen->shareHeader()->beginRefreshing();  // the user pulls the list down
    ASSERT_TRUE(waitFor([&] { return rows() > 0; }));
    EXPECT_EQ(server->requestCount(HallService::kCategoriesPath), 2u);
    ASSERT_EQ(screen->sortTypes().size(), 2u);
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"103", "102", "101"}));

    // Answered: pulls after that ask only for feeds.
    settle(1);
    // Once the categories are known, a pull leaves their request count at 2.
    screen->shareHeader()->beginRefreshing();
    ASSERT_TRUE(waitFor([&] { return !screen->shareHeader()->isRefreshing(); }));
    EXPECT_EQ(server->requestCount(HallService::kCategoriesPath), 2u);
}

// Someone signs in (from an action of the hall that needed an account):
// the feeds shown were asked for as nobody, with nobody's marks of what is
// collected and followed, so the first page is asked again as him; a later
// change of his facts asks nothing.
TEST_F(HallScreenTest, ASignInAsksTheShownFeedsAgainAsTheNewUser) {
    open();
    ASSERT_EQ(server->lastRequestTo(HallService::kSquarePath).formValue("uid"), "");
    // before counts square requests after open. The sign-in post must add exactly one, asking for
    // the first page (max_id 0) with uid 42 and token tok42.
    const auto before = squareRequests();
    signIn();
    platform::NotificationCenter::defaultCenter().post(VLHallViewController::kUpdateUserInfoNotification);
    ASSERT_TRUE(waitFor([&] { return squareRequests() > before && !screen->shareHeader()->isRefreshing(); }));
    const auto asked = server->lastRequestTo(HallService::kSquarePath);
    EXPECT_EQ(asked.formValue("uid"), "42");
    EXPECT_EQ(asked.queryValue("token"), "tok42");
    EXPECT_EQ(asked.queryValue("max_id"), "0");
    EXPECT_EQ(rows(), 3);

    settle(1);
    // A second post for the same user sends nothing, so the count stays at before + 1.
    platform::NotificationCenter::defaultCenter().post(VLHallViewController::kUpdateUserInfoNotification);
    settle(1);
    EXPECT_EQ(squareRequests(), before + 1);
}

TEST_F(HallScreenTest, NoCategoryNoRequest) {
    // An empty category list means no feed request, no refreshing header, and a drop-down that
    // opens with zero height.
    hall->setCategories("zh", {});
    screen = std::make_shared<VLHallViewController>();
    push(screen);
    settle(1);
    EXPECT_EQ(squareRequests(), 0u);
    EXPECT_FALSE(screen->shareHeader()->isRefreshing());
    screen->showSortView();
    settle(0.3);
    EXPECT_EQ(screen->sortTableView()->frame().size.height, 0);
}

TEST_F(HallScreenTest, DropDownSwitchesCategoryAndKeepsEachList) {
    open();
    auto tapped = driver->tapTag(VLHallViewController::kSortButtonTag);
    ASSERT_TRUE(tapped.ok) << tapped.error;
    settle(0.3);
    ASSERT_FALSE(screen->sortTableView()->isHidden());
    // With two categories the drop-down opens 88 points high.
    EXPECT_DOUBLE_EQ(screen->sortTableView()->frame().size.height, 88);
    // Lays out the window so the drop-down's cell exists, and returns its typeNameButton, or null
    // if the row has no cell.
    auto sortButton = [&](int row) {
        window->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<SortTableViewCell>(
            screen->sortTableView()->cellForRow(platform::IndexPath{0, row}));
        return cell ? cell->typeNameButton : nullptr;
    };
    ASSERT_TRUE(sortButton(1));
    EXPECT_EQ(sortButton(1)->currentTitle(), "Rock");
    EXPECT_TRUE(sortButton(1)->titleLabel()->textColor() == platform::Color::black());
    EXPECT_TRUE(sortButton(0)->titleLabel()->textColor() != platform::Color::black()) << "the current one is blue";
    // Choosing Rock closes the drop-down, sets sortIndex 1, and loads feed 900 with the source
    // named after category 1.
    sortButton(1)->sendActions(platform::ControlEvent::TouchUpInside);
    settle(0.3);
    EXPECT_TRUE(screen->sortTableView()->isHidden());
    EXPECT_EQ(screen->sortIndex(), 1);
    ASSERT_TRUE(waitFor([&] { return shownIds() == std::vector<std::string>{"900"}; }));
    EXPECT_EQ(screen->shareTableViewDelegate()->source(), "src_hall_1");
    const auto before = squareRequests();
    // Going back to category 0 shows its kept list without a new request.
    screen->setCurSortIndex(0);
    settle(0.3);
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"103", "102", "101"})) << "shown as it was left";
    EXPECT_EQ(squareRequests(), before) << "a category with feeds needs no request";
    // The current category in the drop-down only closes it.
    screen->showSortView();
    settle(0.3);
    sortButton(0)->sendActions(platform::ControlEvent::TouchUpInside);
    settle(0.3);
    EXPECT_TRUE(screen->sortTableView()->isHidden());
    EXPECT_EQ(squareRequests(), before);
}

TEST_F(HallScreenTest, LateAnswerFillsTheCategoryItWasAskedFor) {
    open();
    server->hold(HallService::kSquarePath);
    // Rock's list is empty, so switching to it sends a refresh, held here. The switch back to Pop
    // happens before the answer comes.
    screen->setCurSortIndex(1);  // empty list: a refresh goes out for Rock
    ASSERT_TRUE(server->waitUntilHeld(HallService::kSquarePath));
    screen->setCurSortIndex(0);
    server->release(HallService::kSquarePath);
    // The released answer fills list 1, the category it was asked for, while the shown list stays
    // Pop.
    ASSERT_TRUE(waitFor([&] { return screen->feedListFor(1) && !screen->feedListFor(1)->empty(); }));
    EXPECT_EQ(shownIds(), (std::vector<std::string>{"103", "102", "101"}));
}

TEST_F(HallScreenTest, NextPagesAppendAndAnEmptyOneSaysSo) {
    // Category 3 now holds feeds 101 to 125. The first page shows 125 down to 106, so the next
    // page asks from max_id 106 and adds the last five.
    for (int i = 4; i <= 25; ++i) hall->addFeed(3, HallService::makeFeed(std::to_string(100 + i), "7", "Pop"));
    open();
    ASSERT_EQ(rows(), 20);
    screen->loadMoreShareData(*screen->shareFooter(), shownIds().back());
    ASSERT_TRUE(waitFor([&] { return rows() == 25; }));
    EXPECT_EQ(server->lastRequestTo(HallService::kSquarePath).queryValue("max_id"), "106");
    // The third page has nothing new: a "label_load_fail" toast shows, and the list keeps 25 rows.
    screen->loadMoreShareData(*screen->shareFooter(), shownIds().back());
    EXPECT_TRUE(waitFor([&] { return showsToast(screen->view(), "label_load_fail"); }));
    EXPECT_EQ(rows(), 25);
}

TEST_F(HallScreenTest, FooterOnAnEmptyListSendsNothing) {
    // Category 5 has no feeds, so the list stays empty after the screen's own first request.
    hall->setCategories("zh", {{5, "Empty"}});
    screen = std::make_shared<VLHallViewController>();
    push(screen);
    // The screen's own first request for the empty category, answered and
    // handled, before the count the footer must leave alone is read.
    ASSERT_TRUE(waitFor([&] { return testsupport::answersHandled(*server, HallService::kSquarePath); }));
    settle(1);
    const auto before = squareRequests();
    // A footer pull on the empty list sends no request and ends its refreshing.
    screen->shareFooter()->beginRefreshing();
    settle(0.5);
    EXPECT_EQ(squareRequests(), before);
    EXPECT_FALSE(screen->shareFooter()->isRefreshing());
}

TEST_F(HallScreenTest, RefreshFailureKeepsTheList) {
    open();
    server->fail(HallService::kSquarePath, standin::Failure::Drop);
    screen->loadNewShareData(*screen->shareHeader());
    // Waits for the second square answer to be handled (the first came from open); the dropped
    // refresh must leave the three rows and a stopped header.
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(*server, HallService::kSquarePath, 2); }));
    settle(2);
    EXPECT_EQ(rows(), 3);
    EXPECT_FALSE(screen->shareHeader()->isRefreshing());
}

TEST_F(HallScreenTest, PageSwitchMovesTheIndicatorAndTitles) {
    open();
    ASSERT_TRUE(driver->tapTag(VLHallViewController::kRightTitleButtonTag));
    settle(0.5);
    EXPECT_EQ(screen->curPage(), 1);
    // The page indicator moves at half the content offset: 320 gives 160, and 160 gives 80.
    EXPECT_DOUBLE_EQ(screen->contentSv()->contentOffset().x, 320);
    EXPECT_DOUBLE_EQ(screen->pageIndicator()->frame().origin.x, 160);
    EXPECT_EQ(screen->taskPageTitle()->textColor(), (platform::Color{0, 172 / 255.0, 244 / 255.0, 1}));
    screen->contentSv()->setContentOffset({160, 0});
    EXPECT_DOUBLE_EQ(screen->pageIndicator()->frame().origin.x, 80);
    screen->contentSv()->setContentOffset({0, 0});
    // Ending deceleration at offset 0 sets the page back to 0 and colours the share title.
    screen->scrollViewDidEndDecelerating(*screen->contentSv());
    EXPECT_EQ(screen->curPage(), 0);
    EXPECT_EQ(screen->sharePageTitle()->textColor(), (platform::Color{0, 172 / 255.0, 244 / 255.0, 1}));
}

}  // namespace

namespace {

TEST_F(HallScreenTest, SnapshotOfTheSquare) {
    open();
    // Compares the window with the "hall_square" image in the snapshots folder beside this file.
    EXPECT_TRUE(testsupport::matchesSnapshot(*window, std::filesystem::path(__FILE__).parent_path() / "snapshots",
                                             "hall_square", 0.5));
}

}  // namespace
