#include "discovery/DiscoveryTestSupport.h"

#include "common/NotKeptAlert.h"
#include "storage/DatabaseQueue.h"

#include "discovery/VLNewsCell.h"
#include "discovery/VLNewsViewController.h"
#include "settings/ActivityViewController.h"
#include "support/RefusingStore.h"

using discoverytest::DiscoveryTest;

class NewsScreenTest : public DiscoveryTest {
protected:
    void SetUp() override {
        DiscoveryTest::SetUp();
        // The kind badge ("活动") stands after its row's measured title, at
        // a fraction of a pixel; until it is placed on the grid it is noted.
        offGrid = testsupport::OffGrid::Noted;
    }
    std::shared_ptr<VLNewsViewController> open() {
        auto screen = std::make_shared<VLNewsViewController>();
        nav = show(std::make_shared<platform::ViewController>());
        nav->pushViewController(screen, false);
        settle(0.2);
        return screen;
    }
    void store() {
        VelmoDatabase::addSystemMessage("100", "Page", "d", "1", "http://127.0.0.1:9/page", "t");
        VelmoDatabase::addSystemMessage("200", "Notice", "d", "2", "", "t");
        VelmoDatabase::addFeedbackReply("300", "Reply", "d", "ask", "1", "answer", "2");
    }
    std::shared_ptr<platform::NavigationController> nav;
};

TEST_F(NewsScreenTest, AnEmptyBoxAnswersNothingSelected) {
    auto screen = open();
    EXPECT_EQ(screen->tableView()->numberOfRows(0), 0);
    screen->clickNewsDeleteButton();
    screen->clickNewsDeleteOK();
    EXPECT_EQ(overlayText(screen->view()), discovery::text("label_nothing_selected"));
    EXPECT_FALSE(screen->confirmDialog());
}

TEST_F(NewsScreenTest, RowsShowNewestFirstWithBadgeAndUnreadDot) {
    store();
    auto screen = open();
    ASSERT_EQ(screen->newses().size(), 3u);
    auto first = std::dynamic_pointer_cast<VLNewsCell>(screen->tableView()->cellForRow({0, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title()->text(), "Reply");
    EXPECT_TRUE(first->events()->isHidden()) << "the badge is for system messages";
    EXPECT_FALSE(first->topLine()->isHidden());
    EXPECT_FALSE(first->indicator()->isHidden());
    auto second = std::dynamic_pointer_cast<VLNewsCell>(screen->tableView()->cellForRow({0, 1}));
    EXPECT_FALSE(second->events()->isHidden());
    EXPECT_TRUE(second->topLine()->isHidden());
}

TEST_F(NewsScreenTest, OpeningMarksReadAndOpensByKind) {
    store();
    auto screen = open();
    auto& table = *screen->tableView();
    screen->didSelectRow(table, {0, 1});  // kind 2: read, nothing opens
    settle();
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_TRUE(screen->newses()[1]->read);
    EXPECT_FALSE(VelmoDatabase::getAllVLNews()[1]->read == false);

    screen->didSelectRow(table, {0, 2});
    settle();
    auto web = std::dynamic_pointer_cast<ActivityViewController>(nav->topViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->_url(), "http://127.0.0.1:9/page");
    EXPECT_EQ(web->_description(), "Page");
    nav->popViewController(false);

    screen->didSelectRow(table, {0, 0});
    settle();
    auto page = std::dynamic_pointer_cast<FeedbackReplyViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->ask + " (" + page->askTime + ") " + page->reply + " (" + page->replyTime + ")",
              "ask (1) answer (2)");
    EXPECT_FALSE(VelmoDatabase::hasUnreadNews());
}

TEST_F(NewsScreenTest, EditModeMovesTheBarsAndSelectAllFollowsTheChecks) {
    store();
    auto screen = open();
    screen->clickNewsDeleteButton();
    settle(0.4);
    EXPECT_TRUE(screen->tableView()->isEditing());
    EXPECT_EQ(screen->tableView()->frame().minY(), 114);
    EXPECT_EQ(screen->selectAllBar()->frame().minY(), 64);
    EXPECT_EQ(screen->deleteView()->frame().maxY(), 568);
    screen->clickNewsSelectAll();
    EXPECT_TRUE(screen->isAllSelected());
    EXPECT_FALSE(screen->selectAllLayer()->isHidden());
    screen->clickCellCheckButton(1);
    EXPECT_FALSE(screen->isAllSelected());
    EXPECT_TRUE(screen->selectAllLayer()->isHidden());
    screen->clickNewsDeleteCancel();
    settle(0.4);
    EXPECT_FALSE(screen->tableView()->isEditing());
    EXPECT_EQ(screen->deleteView()->frame().minY(), 568);
}

// The first and last of three messages checked and their deletion confirmed.
// While the store refuses it (a full disk, a read-only or locked file; here a
// trigger) the cause is logged, the user hears it once, and the messages stay
// listed and stored; that case leaves the store as it found it, so the next
// one meets the same three messages, and once the store takes the change the
// checked messages are gone for good. One deletion is one write on the
// database's queue: refused for one of its messages, none of them goes.
TEST_F(NewsScreenTest, AConfirmedDeletionHidesTheCheckedMessagesUnlessTheStoreRefusesIt) {
    const struct {
        const char* name;
        bool storeRefuses;
        const char* refusedRows;  // on OLD's columns; empty: every row
        std::vector<std::string> listed;  // the sort keys still on the screen
        size_t stored;
    } cases[] = {
        {"the store refuses it", true, "", {"300", "200", "100"}, 3},
        {"the store refuses one of them part-way", true, "OLD.sortkey = '100'", {"300", "200", "100"}, 3},
        {"the store takes it", false, "", {"200"}, 1},
    };
    store();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = open();
        if (c.storeRefuses && *c.refusedRows) {
            ASSERT_TRUE(
                testsupport::refuseChangesOfRows(*VelmoDatabase::queue(), "BEFORE UPDATE", "vlnews", c.refusedRows));
        } else if (c.storeRefuses) {
            ASSERT_TRUE(testsupport::refuseChanges(*VelmoDatabase::queue(), "BEFORE UPDATE", "vlnews"));
        }
        screen->clickNewsDeleteButton();
        screen->clickCellCheckButton(0);
        screen->clickCellCheckButton(2);
        screen->clickNewsDeleteOK();
        auto dialog = screen->confirmDialog();
        ASSERT_TRUE(dialog);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(driver->tap(dialog->buttonAtIndex(dialog->firstOtherButtonIndex())));
        // The deletion is kept, or refused, on the database's queue.
        pumpUntil([&] {
            return c.storeRefuses ? !overlayText(screen->view()).empty()
                                  : VelmoDatabase::getAllVLNews().size() == c.stored;
        });
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("disk is full") != std::string::npos, c.storeRefuses) << log;
        EXPECT_EQ(overlayText(screen->view()), c.storeRefuses ? discovery::text(NotKeptAlert::kChangeKey) : "");
        settle(0.5);
        std::vector<std::string> listed;
        for (const auto& news : screen->newses()) listed.push_back(news->sortkey);
        EXPECT_EQ(listed, c.listed);
        EXPECT_FALSE(screen->tableView()->isEditing());
        EXPECT_EQ(VelmoDatabase::getAllVLNews().size(), c.stored);
        ASSERT_TRUE(testsupport::allowChanges(*VelmoDatabase::queue(), "vlnews"));
    }
}
