/*
 * Tests VelmoDatabase's local-song list, usage events and message box. Each test calls its static
 * methods and then reads the results back through its own getters. The fixture's clock, sign-in
 * and device provider set the values the rows must carry.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "storage/DBDownloadItem.h"
#include "storage/DownloadFileLocation.h"
#include "storage/StorageTest.h"
#include "storage/VelmoDatabase.h"

namespace {

// Adds nothing of its own. The tests use the clock and signIn they inherit from StorageTest.
class LocalStatisticNewsTest : public storagetest::StorageTest {};

TEST_F(LocalStatisticNewsTest, LibraryScanAddsEachSongOnce) {
    // Two collections in which song 101 appears twice, so a scan that adds each song once must
    // report two songs, not three.
    std::vector<LocalMediaCollection> library = {
        {{101, "Waterloo", "Abba", "Arrival", "ipod-library://item/101"}, {102, "晴天", "周杰伦", "叶惠美", "x://102"}},
        {{101, "Waterloo", "Abba", "Arrival", "ipod-library://item/101"}}};
    int added = 0;
    // The callback runs once for each song the scan adds. It is the count checked below.
    VelmoDatabase::addtoLocalWithItems(library, [&] { ++added; });
    EXPECT_EQ(added, 2);
    // A second scan of the same library adds nothing, so the counter stays at 2.
    VelmoDatabase::addtoLocalWithItems(library, [&] { ++added; });
    EXPECT_EQ(added, 2);
    EXPECT_EQ(VelmoDatabase::getLocalCount(), 2);
    auto all = VelmoDatabase::getAllLocal();
    ASSERT_EQ(all.size(), 2u);
    // The first row comes from item 101, with its numeric id stored as the text md5sum.
    EXPECT_EQ(all[0]->md5sum, "101");
    EXPECT_TRUE(all[0]->isFromItunes);
    EXPECT_EQ(all[0]->path, "ipod-library://item/101");
    // The list leaves firstLetterTitle empty. It is not derived from the title.
    EXPECT_EQ(all[0]->firstLetterTitle, "");  // the list leaves them empty
}

TEST_F(LocalStatisticNewsTest, DownloadScanSkipsMissingFilesAndPathsFollowTheCaches) {
    DBDownloadItem present, missing;
    present.md5sum = "m1";
    present.title = "Waterloo";
    present.artist = "Abba";
    present.state = 4;
    // The copy keeps state and artist but changes md5sum and title. Its downloaded path therefore
    // differs from the present item's, and no file is written for it.
    missing = present;
    missing.md5sum = "m2";
    missing.title = "Gone";
    DBDownloadItem::addDownloadItem(present);
    DBDownloadItem::addDownloadItem(missing);
    // Only the present item's file is written, so the scan should add exactly one row.
    const auto file = DownloadFileLocation::pathForDownloadedFileWithTitle(present.title, present.artist);
    std::ofstream(file) << "mp3";
    int added = 0;
    VelmoDatabase::scanDownloadedItemInLocal([&] { ++added; });
    EXPECT_EQ(added, 1);
    auto all = VelmoDatabase::getAllLocal();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_FALSE(all[0]->isFromItunes);
    EXPECT_EQ(all[0]->path, file.string());
    EXPECT_TRUE(all[0]->isLocalFileExist());

    // A path with no file behind it is refused.
    EXPECT_FALSE(VelmoDatabase::addToLocalWithMD5("m3", "t", "al", "ar", (file.parent_path() / "none.mp3").string()));
    EXPECT_TRUE(VelmoDatabase::addToLocalWithMD5("it's", "t", "al", "ar", file.string()));
    EXPECT_TRUE(VelmoDatabase::removeSongFromLocal("it's"));  // a quote in the key is just a value
    // A missing key removes nothing and returns false.
    EXPECT_FALSE(VelmoDatabase::removeSongFromLocal(std::nullopt));
    // One row is left: the scanned download. The row added with the quoted key was removed again.
    EXPECT_EQ(VelmoDatabase::getLocalCount(), 1);
}

TEST_F(LocalStatisticNewsTest, UsageEventsQueueAndLeave) {
    VelmoDatabase::setDeviceIdentifierProvider([] { return std::string("dev-1"); });
    // The clock is set to 1'700'000'123.9. The stored time below is "1700000123", with the
    // fraction dropped.
    clock->setSecondsSince1970(1'700'000'123.9);
    // A tap records its event and goes on: the main thread never waits for the row's write.
    const auto writesBefore = VelmoDatabase::queue()->mainThreadWrites();
    EXPECT_TRUE(VelmoDatabase::addUserStatistic("6", std::nullopt));
    signIn("u9");
    EXPECT_TRUE(VelmoDatabase::addUserStatistic("13", std::string("md5x")));
    EXPECT_EQ(VelmoDatabase::queue()->mainThreadWrites() - writesBefore, 0u) << "the main thread waited for a usage event";
    // Read after them on the same queue: both are there, in order.
    auto events = VelmoDatabase::getUserStatistic();
    ASSERT_EQ(events.size(), 2u);
    // Before signIn the event carries uid "0". A nullopt param is stored as empty text.
    EXPECT_EQ(events[0]->uid, "0");
    EXPECT_EQ(events[0]->param, "");
    EXPECT_EQ(events[0]->time, "1700000123");
    EXPECT_EQ(events[0]->uuid, "dev-1");
    EXPECT_EQ(events[1]->uid, "u9");
    EXPECT_EQ(events[1]->method, "13");
    // Only the first event is removed, leaving the signed-in one.
    VelmoDatabase::removeUserStatistic({events[0]});
    ASSERT_EQ(VelmoDatabase::getUserStatistic().size(), 1u);
}

TEST_F(LocalStatisticNewsTest, MessageBox) {
    EXPECT_FALSE(VelmoDatabase::hasUnreadNews());
    EXPECT_FALSE(VelmoDatabase::getLatestSortkey("system_message").has_value());
    VelmoDatabase::addSystemMessage("1400000001", "T1", "D1", "1", "http://page", "time1");
    // This message has the same sortkey as the one above. The title "T1" is read back below, so
    // the first row is the one kept.
    VelmoDatabase::addSystemMessage("1400000001", "again", "D", "", "", "");  // kept once
    VelmoDatabase::addFeedbackReply("1400000005", "T2", "D2", "ask", "at", "reply", "rt");
    EXPECT_TRUE(VelmoDatabase::hasUnreadNews());
    // Only system messages count here. The feedback reply's larger key 1400000005 does not.
    EXPECT_EQ(VelmoDatabase::getLatestSortkey("system_message").value_or(""), "1400000001");
    auto news = VelmoDatabase::getAllVLNews();
    ASSERT_EQ(news.size(), 2u);
    // Newest key first: the reply (…05) comes before the system message (…01).
    EXPECT_EQ(news[0]->type, "feedback_reply");
    EXPECT_EQ(news[0]->fbReply, "reply");
    EXPECT_EQ(news[1]->title, "T1");
    // sysContent holds the fifth argument of addSystemMessage.
    EXPECT_EQ(news[1]->sysContent, "http://page");
    EXPECT_EQ(news[1]->desc, "D1");
    EXPECT_TRUE(VelmoDatabase::markNewsRead("1400000005"));
    EXPECT_TRUE(VelmoDatabase::markNewsDelete("1400000001"));
    // With the reply read and the system message deleted, no unread news is left and one item is
    // listed.
    EXPECT_FALSE(VelmoDatabase::hasUnreadNews());
    ASSERT_EQ(VelmoDatabase::getAllVLNews().size(), 1u);
    EXPECT_TRUE(VelmoDatabase::getAllVLNews()[0]->read);
}

}  // namespace
