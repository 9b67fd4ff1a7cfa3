/*
 * Tests how DBFeedItemTable saves and reads feed items in the social database's tables. Items are
 * saved as a batch and read back from an offset. A batch fails whole if any record is already
 * stored or repeated, and an empty batch fails. createTable accepts only feedhall-style and
 * feed_sort_<number> names. With no queue, saves fail and reads come back empty.
 */
#include <gtest/gtest.h>

#include "hall/DBFeedItemTable.h"
#include "storage/SocialDatabase.h"
#include "storage/StorageTest.h"

namespace {

class FeedItemTableTest : public storagetest::StorageTest {};

TEST_F(FeedItemTableTest, FeedTablesRoundTripAndRefuseOtherNames) {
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
    // Items come back in save order. Fields never set, such as the repost's content and commentID,
    // stay empty optionals.
    auto back = DBFeedItemTable::getItemsFromTable("feedhall", 0, db->queue());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->originalFeedID.value_or(""), "f0");
    EXPECT_FALSE(back[0]->content.has_value());
    EXPECT_FALSE(back[0]->commentID.has_value());
    EXPECT_EQ(back[0]->totalListened, 12);
    EXPECT_TRUE(back[0]->collected);
    EXPECT_EQ(back[1]->commentScore.value_or(""), "3");
    EXPECT_TRUE(back[1]->followed);
    // Reading from offset 1 skips the first of the two saved items.
    EXPECT_EQ(DBFeedItemTable::getItemsFromTable("feedhall", 1, db->queue()).size(), 1u);
    // A record already in the table fails the whole save.
    EXPECT_FALSE(DBFeedItemTable::saveItems({first}, "feedhall", db->queue()));
    EXPECT_TRUE(DBFeedItemTable::clearItemsInTable("feedhall", db->queue()));
    // The same item twice in one batch fails the save, and the read that follows shows nothing
    // from that batch was kept.
    EXPECT_FALSE(DBFeedItemTable::saveItems({first, first}, "feedhall", db->queue()));
    EXPECT_TRUE(DBFeedItemTable::getItemsFromTable("feedhall", 0, db->queue()).empty());
    EXPECT_FALSE(DBFeedItemTable::saveItems({}, "feedhall", db->queue()));

    // feedSortTableName(-3) yields "feed_sort_-3", so a negative number is a valid suffix.
    EXPECT_TRUE(DBFeedItemTable::createTable(DBFeedItemTable::feedSortTableName(-3), db->queue()));
    EXPECT_TRUE(DBFeedItemTable::saveItems({first}, "feed_sort_-3", db->queue()));
    // Refused names include an empty suffix, a suffix carrying extra SQL, an unrelated table and a
    // suffix that is not only a number.
    for (const char* bad : {"feed_sort_", "feed_sort_1; DROP TABLE msg", "msg", "feed_sort_1x"})
        EXPECT_FALSE(DBFeedItemTable::createTable(bad, db->queue())) << bad;
    // Signed out: no queue, nothing touched.
    EXPECT_FALSE(DBFeedItemTable::saveItems({first}, "feedhall", nullptr));
    EXPECT_TRUE(DBFeedItemTable::getItemsFromTable("feedhall", 0, nullptr).empty());
}

}  // namespace
