#include <gtest/gtest.h>

#include <fstream>

#include "account/DBNoticeTable.h"
#include "hall/DBFeedItemTable.h"
#include "platform/foundation/Directories.h"
#include "storage/DBDownloadItem.h"
#include "storage/DBHallFeedSortTypeItem.h"
#include "storage/DatabaseQueue.h"
#include "storage/DownloadFileLocation.h"
#include "storage/SocialDatabase.h"
#include "storage/StorageTest.h"
#include "tasks/DBTaskTable.h"

namespace {

class OwnerTablesTest : public storagetest::StorageTest {
protected:
    static DBDownloadItem download(const std::string& md5, std::int32_t state) {
        DBDownloadItem d;
        d.md5sum = md5;
        d.title = "T" + md5;
        d.artist = "A";
        d.state = state;
        return d;
    }
    std::shared_ptr<SocialDatabase> social() {
        return std::make_shared<SocialDatabase>(SocialDatabase::openQueueForUser("me"), "me");
    }
};

TEST_F(OwnerTablesTest, DownloadFileNamesStayInTheCachesDirectory) {
    const auto caches = platform::Directories::standard().caches();
    EXPECT_EQ(DownloadFileLocation::pathForDownloadedFileWithTitle("Waterloo", "Abba"), caches / "Abba - Waterloo.mp3");
    EXPECT_EQ(DownloadFileLocation::pathForDownloadedFileWithTitle("../../x", "a/b").parent_path(), caches);
    EXPECT_EQ(DownloadFileLocation::fileNameWithTitle(std::nullopt, "A"), "A - (null).mp3");
    EXPECT_EQ(DownloadFileLocation::fileNameWithTitle(std::nullopt, "A"),
              DownloadFileLocation::fileNameWithTitle(std::nullopt, "A"));
}

TEST_F(OwnerTablesTest, DownloadRowsFollowTheUserAndSyncRules) {
    DBDownloadItem::addDownloadItem(download("d1", DBDownloadItem::kStateWaiting));  // signed out
    signIn("u1");
    auto d2 = download("d2", DBDownloadItem::kStateWaiting);
    DBDownloadItem::addDownloadItem(d2);
    EXPECT_FALSE(DBDownloadItem::addDownloadItem(d2));  // refused by the key
    EXPECT_EQ(DBDownloadItem::getDownloadCount(), 2);

    auto downloading = DBDownloadItem::getAllDownloading();
    ASSERT_EQ(downloading.size(), 2u);
    EXPECT_EQ(downloading[0]->state, DBDownloadItem::kStatePaused);

    clock->setSecondsSince1970(1'700'000'100.5);
    d2.state = DBDownloadItem::kStateDownloaded;
    DBDownloadItem::updateDownloadItemDownloadState(d2);
    auto done = DBDownloadItem::getAllDownloaded();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]->time.value_or(""), "1700000100.500000");
    EXPECT_EQ(DBDownloadItem::getAllPushableDownloadedItemsWithUserID("u1").size(), 1u);

    // Signed-out rows are adopted by the next login.
    auto d1 = download("d1", DBDownloadItem::kStateDownloaded);
    DBDownloadItem::updateDownloadItemDownloadState(d1);
    EXPECT_EQ(DBDownloadItem::getAllPushableDownloadedItemsWithUserID("u1").size(), 1u);
    VelmoDatabase::updateUserID("u1");
    EXPECT_EQ(DBDownloadItem::getAllPushableDownloadedItemsWithUserID("u1").size(), 2u);

    // Pushed rows read back as -1, give max id "0" and are removable once removed here.
    DBDownloadItem::markDownloadItemPushed("d2");
    EXPECT_EQ(DBDownloadItem::getDownloadMaxServerIDwithUserID("u1"), "0");
    d2.removed = 1;
    DBDownloadItem::markDownloadItemRemoved(d2);
    EXPECT_EQ(DBDownloadItem::getAllRemovableDownloadedItemsWithUserID("u1"), std::vector<std::string>{"d2"});
    EXPECT_EQ(DBDownloadItem::getDownloadCount(), 1);
    DBDownloadItem::markDownloadItemRemoved(std::vector<std::string>{"d2"}, 2);
    EXPECT_TRUE(DBDownloadItem::getAllRemovableDownloadedItemsWithUserID("u1").empty());
}

TEST_F(OwnerTablesTest, DownloadMaxServerIdComesFromPulledRowsOfAnyUser) {
    EXPECT_EQ(DBDownloadItem::getDownloadMaxServerIDwithUserID("x"), "0");
    auto pulled = download("p", DBDownloadItem::kStateDownloaded);
    pulled.serverID = 321;
    pulled.userID = "someone";
    pulled.time = "1500000000";
    DBDownloadItem::addDownloadItem(pulled);
    EXPECT_EQ(DBDownloadItem::getDownloadMaxServerIDwithUserID("x"), "321");
    auto row = DBDownloadItem::getAllDownloaded().at(0);
    EXPECT_EQ(row->serverID, 321);
    EXPECT_EQ(row->time.value_or(""), "1500000000");
    EXPECT_FALSE(row->isLocalFileExist());
    std::ofstream(DownloadFileLocation::pathForDownloadedFileWithTitle(row->title, row->artist)) << "mp3";
    EXPECT_TRUE(row->isLocalFileExist());
}

TEST_F(OwnerTablesTest, HallCategoriesAreReplacedWholeOrNotAtAll) {
    auto item = [](std::int32_t id, const std::string& name) {
        auto c = std::make_shared<DBHallFeedSortTypeItem>();
        c->typeID = id;
        c->typeName = name;
        return c;
    };
    EXPECT_TRUE(DBHallFeedSortTypeItem::loadItems().empty());
    EXPECT_TRUE(DBHallFeedSortTypeItem::saveItems({item(5, "Rock"), item(2, "Pop")}));
    auto loaded = DBHallFeedSortTypeItem::loadItems();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->typeID, 2);  // key order after a restart
    EXPECT_EQ(loaded[1]->description(), "<DBHallFeedSortTypeItem> id = 5, name = Rock");
    // A repeated id rolls the whole save back.
    EXPECT_FALSE(DBHallFeedSortTypeItem::saveItems({item(7, "A"), item(7, "B")}));
    EXPECT_EQ(DBHallFeedSortTypeItem::loadItems().size(), 2u);
}

TEST_F(OwnerTablesTest, NoticeLifecycle) {
    auto db = social();
    EXPECT_FALSE(db->getTop10PenddingNoticeIDs().has_value());
    std::vector<std::int64_t> ids;
    for (int i = 15; i >= 1; --i) ids.push_back(i);
    db->addNoticeID(ids);
    EXPECT_EQ(db->getTop10PenddingNoticeIDs().value_or(""), "1,2,3,4,5,6,7,8,9,10");
    EXPECT_FALSE(db->hasUnreadNotice());  // only pending rows

    std::vector<std::shared_ptr<DBNoticeItem>> pulled;
    for (int i = 1; i <= 10; ++i) {
        auto n = std::make_shared<DBNoticeItem>();
        n->noticeID = i;
        n->noticeType = i % 2 ? 3 : 1;
        n->postTime = std::to_string(1400000000 + i);
        n->content1 = "song" + std::to_string(i);
        pulled.push_back(n);
    }
    db->markNoticePulled(pulled);
    EXPECT_EQ(db->getTop10PenddingNoticeIDs().value_or(""), "11,12,13,14,15");
    auto list = db->getAllPulledNotices();
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list[0]->noticeID, 10);  // newest first
    EXPECT_EQ(list[0]->content1.value_or(""), "song10");
    EXPECT_TRUE(db->hasUnreadNotice());
    db->markNoticeReadWithType(3);
    db->addNoticeID({1});  // already stored: unchanged
    EXPECT_TRUE(db->hasUnreadNotice());
    db->markAllNoticeRead();
    EXPECT_FALSE(db->hasUnreadNotice());
    db->removeNotices({list[0]});
    EXPECT_EQ(db->getAllPulledNotices().size(), 9u);
    db->addNoticeID({10});  // listed again: pending once more
    EXPECT_EQ(db->getTop10PenddingNoticeIDs().value_or(""), "10,11,12,13,14,15");
}

TEST_F(OwnerTablesTest, FeedTablesRoundTripAndRefuseOtherNames) {
    auto db = social();
    auto repost = std::make_shared<DBFeedItem>();
    repost->feedID = "f1";
    repost->originalFeedID = "f0";
    repost->totalListened = 12;
    repost->collected = true;
    auto first = std::make_shared<DBFeedItem>();
    first->feedID = "f2";
    first->content = "text";
    first->commentID = "c1";
    first->commentScore = "3";
    first->followed = true;
    EXPECT_TRUE(DBFeedItemTable::saveItems({repost, first}, "feedhall", db->queue()));
    auto back = DBFeedItemTable::getItemsFromTable("feedhall", 0, db->queue());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->originalFeedID.value_or(""), "f0");
    EXPECT_FALSE(back[0]->content.has_value());
    EXPECT_FALSE(back[0]->commentID.has_value());
    EXPECT_EQ(back[0]->totalListened, 12);
    EXPECT_TRUE(back[0]->collected);
    EXPECT_EQ(back[1]->commentScore.value_or(""), "3");
    EXPECT_TRUE(back[1]->followed);
    EXPECT_EQ(DBFeedItemTable::getItemsFromTable("feedhall", 1, db->queue()).size(), 1u);
    // A record already in the table fails the whole save.
    EXPECT_FALSE(DBFeedItemTable::saveItems({first}, "feedhall", db->queue()));
    EXPECT_TRUE(DBFeedItemTable::clearItemsInTable("feedhall", db->queue()));
    EXPECT_FALSE(DBFeedItemTable::saveItems({first, first}, "feedhall", db->queue()));
    EXPECT_TRUE(DBFeedItemTable::getItemsFromTable("feedhall", 0, db->queue()).empty());
    EXPECT_FALSE(DBFeedItemTable::saveItems({}, "feedhall", db->queue()));

    EXPECT_TRUE(DBFeedItemTable::createTable(DBFeedItemTable::feedSortTableName(-3), db->queue()));
    EXPECT_TRUE(DBFeedItemTable::saveItems({first}, "feed_sort_-3", db->queue()));
    for (const char* bad : {"feed_sort_", "feed_sort_1; DROP TABLE msg", "msg", "feed_sort_1x"})
        EXPECT_FALSE(DBFeedItemTable::createTable(bad, db->queue())) << bad;
    // Signed out: no queue, nothing touched.
    EXPECT_FALSE(DBFeedItemTable::saveItems({first}, "feedhall", nullptr));
    EXPECT_TRUE(DBFeedItemTable::getItemsFromTable("feedhall", 0, nullptr).empty());
}

TEST_F(OwnerTablesTest, TaskAndExampleCaches) {
    auto db = social();
    auto task = [](const std::string& id) {
        auto t = std::make_shared<DBTaskItem>();
        t->taskID = id;
        t->taskType = 2;
        t->streamDuration = 9;
        t->adoptID = "0";
        t->cellHeight = 55;
        return t;
    };
    EXPECT_TRUE(db->getAllTasksFromTable("task_mine").empty());
    db->addTasks({task("a"), task("a"), task("b")}, "task_mine");
    auto tasks = db->getAllTasksFromTable("task_mine");
    ASSERT_EQ(tasks.size(), 2u);  // the repeated id is skipped, the rest stored
    EXPECT_EQ(tasks[1]->taskID.value_or(""), "b");
    EXPECT_EQ(tasks[0]->streamDuration, 9);
    EXPECT_EQ(tasks[0]->cellHeight, 0.0f);
    db->removeTaskFromTable("task_mine", "a");
    EXPECT_EQ(db->getAllTasksFromTable("task_mine").size(), 1u);
    db->removeAllTasksFromTable("task_mine");
    EXPECT_TRUE(db->getAllTasksFromTable("task_mine").empty());
    EXPECT_FALSE(db->addTasks({task("c")}, "task_mine; DROP TABLE msg"));

    auto sample = std::make_shared<DBTaskSampleItem>();
    sample->sampleID = "s1";
    sample->content = "<b>x</b>";
    sample->time = "t";
    db->addSamples({sample, sample});
    ASSERT_EQ(db->getAllSamples().size(), 1u);
    EXPECT_EQ(db->getAllSamples()[0]->content.value_or(""), "<b>x</b>");
    db->removeAllSamples();
    EXPECT_TRUE(db->getAllSamples().empty());
}

}  // namespace
