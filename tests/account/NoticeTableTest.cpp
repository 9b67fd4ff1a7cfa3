/*
 * Exercises the notice table through one ordered sequence on a single database queue. IDs are
 * added as pending, then ten are marked pulled with their contents, read flags are set and
 * cleared, one pulled notice is removed, and its ID is listed again. Each step relies on the state
 * the previous one left, so the calls cannot be reordered.
 */
#include <gtest/gtest.h>

#include "account/DBNoticeTable.h"
#include "storage/SocialDatabase.h"
#include "storage/StorageTest.h"

namespace {

class NoticeTableTest : public storagetest::StorageTest {};

TEST_F(NoticeTableTest, NoticeLifecycle) {
    auto db = social();
    // An empty table gives no pending list at all, not an empty string.
    EXPECT_FALSE(DBNoticeTable::getTop10PenddingNoticeIDs(*db->queue()).has_value());
    std::vector<std::int64_t> ids;
    // IDs go in as 15 down to 1, yet the expected list is ascending and stops at ten, so the query
    // sorts by ID and caps the count rather than keeping insertion order.
    for (int i = 15; i >= 1; --i) ids.push_back(i);
    DBNoticeTable::addNoticeID(ids, *db->queue());
    EXPECT_EQ(DBNoticeTable::getTop10PenddingNoticeIDs(*db->queue()).value_or(""), "1,2,3,4,5,6,7,8,9,10");
    EXPECT_FALSE(DBNoticeTable::hasUnreadNotice(*db->queue()));  // only pending rows

    std::vector<std::shared_ptr<DBNoticeItem>> pulled;
    for (int i = 1; i <= 10; ++i) {
        auto n = std::make_shared<DBNoticeItem>();
        n->noticeID = i;
        // Odd IDs get type 3 and even IDs type 1, so the pulled rows mix two types.
        n->noticeType = i % 2 ? 3 : 1;
        n->postTime = std::to_string(1400000000 + i);
        n->content1 = "song" + std::to_string(i);
        pulled.push_back(n);
    }
    DBNoticeTable::markNoticePulled(pulled, *db->queue());
    // Pulling 1 to 10 leaves only 11 to 15 pending.
    EXPECT_EQ(DBNoticeTable::getTop10PenddingNoticeIDs(*db->queue()).value_or(""), "11,12,13,14,15");
    auto list = DBNoticeTable::loadAllPulledNotices(*db->queue());
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list[0]->noticeID, 10);  // newest first
    EXPECT_EQ(list[0]->content1.value_or(""), "song10");
    EXPECT_TRUE(DBNoticeTable::hasUnreadNotice(*db->queue()));
    DBNoticeTable::markNoticeRead(*db->queue(), 3);
    DBNoticeTable::addNoticeID({1}, *db->queue());  // already stored: unchanged
    EXPECT_TRUE(DBNoticeTable::hasUnreadNotice(*db->queue()));
    DBNoticeTable::markAllNoticeRead(*db->queue());
    EXPECT_FALSE(DBNoticeTable::hasUnreadNotice(*db->queue()));
    // Removing the newest pulled notice, ID 10, drops the pulled count from 10 to 9.
    DBNoticeTable::removeNotices({list[0]}, *db->queue());
    EXPECT_EQ(DBNoticeTable::loadAllPulledNotices(*db->queue()).size(), 9u);
    DBNoticeTable::addNoticeID({10}, *db->queue());  // listed again: pending once more
    EXPECT_EQ(DBNoticeTable::getTop10PenddingNoticeIDs(*db->queue()).value_or(""), "10,11,12,13,14,15");
}

}  // namespace
