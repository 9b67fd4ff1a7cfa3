/*
 * Tests, on the shared storage test fixture, how downloads map to file names under the caches
 * directory and how download rows and hall categories are stored and read back. The file name
 * tests check that names stay inside the caches directory, stay within kMaxFileNameBytes and valid
 * UTF-8 when cut, and stay distinct. The row tests walk one sequence of calls through the download
 * table: rows added signed out, then signed in, then marked downloaded, pushed and removed. Hall
 * categories are saved as one set that is replaced only if every item is accepted.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "platform/foundation/Directories.h"
#include "platform/foundation/Utf8.h"
#include "storage/DBDownloadItem.h"
#include "storage/DBHallFeedSortTypeItem.h"
#include "storage/DatabaseQueue.h"
#include "storage/DownloadFileLocation.h"
#include "storage/StorageTest.h"

namespace {

class OwnerTablesTest : public storagetest::StorageTest {
protected:
    // Each row's title is "T" plus its md5, so different rows also get different file names.
    static DBDownloadItem download(const std::string& md5, std::int32_t state) {
        DBDownloadItem d;
        d.md5sum = md5;
        d.title = "T" + md5;
        d.artist = "A";
        d.state = state;
        return d;
    }
};

TEST_F(OwnerTablesTest, DownloadFileNamesStayInTheCachesDirectory) {
    const auto caches = platform::Directories::standard().caches();
    EXPECT_EQ(DownloadFileLocation::pathForDownloadedFileWithTitle("Waterloo", "Abba"), caches / "Abba - Waterloo.mp3");
    // The title "../../x" and the artist "a/b" carry path separators, yet the file must still sit
    // directly in the caches directory.
    EXPECT_EQ(DownloadFileLocation::pathForDownloadedFileWithTitle("../../x", "a/b").parent_path(), caches);
    // A missing title is written as "(null)", and the next line checks that the same input always
    // gives the same name.
    EXPECT_EQ(DownloadFileLocation::fileNameWithTitle(std::nullopt, "A"), "A - (null).mp3");
    EXPECT_EQ(DownloadFileLocation::fileNameWithTitle(std::nullopt, "A"),
              DownloadFileLocation::fileNameWithTitle(std::nullopt, "A"));
}

TEST_F(OwnerTablesTest, DownloadFileNamesTooLongForTheFileSystemAreCutAndStayApart) {
    // The title is 300 ASCII bytes, and the Chinese text is 200 three-byte letters, 600 bytes in
    // all, so both must be cut.
    const std::string longTitle(300, 't'), chinese = [] {
        std::string text;
        for (int i = 0; i < 200; ++i) text += "\u6b4c";  // three bytes each
        return text;
    }();
    const std::pair<std::string, std::string> songs[] = {
        {longTitle, "A"}, {longTitle + "x", "A"}, {"T", chinese}, {chinese, chinese + "x"}, {"Waterloo", "Abba"}};
    std::set<std::string> names;
    for (const auto& [title, artist] : songs) {
        const auto name = DownloadFileLocation::fileNameWithTitle(title, artist);
        SCOPED_TRACE(name);
        EXPECT_LE(name.size(), DownloadFileLocation::kMaxFileNameBytes);
        EXPECT_TRUE(platform::isValidUtf8(name));
        EXPECT_EQ(name.substr(name.size() - 4), ".mp3");
        EXPECT_EQ(DownloadFileLocation::fileNameWithTitle(title, artist), name) << "the same song, the same name";
        names.insert(name);
        // The file system takes the name.
        const auto path = DownloadFileLocation::pathForDownloadedFileWithTitle(title, artist);
        // Writing a file at the path shows that the file system accepts the cut name.
        std::filesystem::create_directories(path.parent_path());
        EXPECT_TRUE(std::ofstream(path) << "x");
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    // Five songs give five names, so no two were cut to the same name.
    EXPECT_EQ(names.size(), std::size(songs));
    EXPECT_EQ(DownloadFileLocation::fileNameWithTitle("Waterloo", "Abba"), "Abba - Waterloo.mp3");
}

TEST_F(OwnerTablesTest, DownloadRowsFollowTheUserAndSyncRules) {
    // This row is added before anyone signs in, so it has no user yet.
    DBDownloadItem::addDownloadItem(download("d1", DBDownloadItem::kStateWaiting));  // signed out
    signIn("u1");
    auto d2 = download("d2", DBDownloadItem::kStateWaiting);
    DBDownloadItem::addDownloadItem(d2);
    // The md5 is the key, so adding a second row with "d2" fails.
    EXPECT_FALSE(DBDownloadItem::addDownloadItem(d2));  // refused by the key
    // The count includes both the signed-out row and the signed-in row.
    EXPECT_EQ(DBDownloadItem::getDownloadCount(), 2);

    auto downloading = DBDownloadItem::getAllDownloading();
    ASSERT_EQ(downloading.size(), 2u);
    // Both rows were added as waiting, yet the test expects them to read back as paused.
    EXPECT_EQ(downloading[0]->state, DBDownloadItem::kStatePaused);

    // The fixed clock makes the downloaded time predictable: 1700000100.5 is stored with six
    // decimals, as checked below.
    clock->setSecondsSince1970(1'700'000'100.5);
    d2.state = DBDownloadItem::kStateDownloaded;
    DBDownloadItem::updateDownloadItemDownloadState(d2);
    auto done = DBDownloadItem::getAllDownloaded();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]->time.value_or(""), "1700000100.500000");
    // Only d2 belongs to u1, so only d2 is pushable.
    EXPECT_EQ(DBDownloadItem::getAllPushableDownloadedItemsWithUserID("u1").size(), 1u);

    // Signed-out rows are adopted by the next login.
    auto d1 = download("d1", DBDownloadItem::kStateDownloaded);
    DBDownloadItem::updateDownloadItemDownloadState(d1);
    // d1 is now downloaded but still has no user, so u1 still has just one pushable row.
    EXPECT_EQ(DBDownloadItem::getAllPushableDownloadedItemsWithUserID("u1").size(), 1u);
    // Updating the user ID gives the signed-out row to u1, so both rows become pushable.
    VelmoDatabase::updateUserID("u1");
    EXPECT_EQ(DBDownloadItem::getAllPushableDownloadedItemsWithUserID("u1").size(), 2u);

    // Pushed rows read back as -1, give max id "0" and are removable once removed here.
    DBDownloadItem::markDownloadItemPushed("d2");
    EXPECT_EQ(DBDownloadItem::getDownloadMaxServerIDwithUserID("u1"), "0");
    d2.removed = 1;
    // With removed set to 1, d2 is listed as removable and no longer counts as a download.
    DBDownloadItem::markDownloadItemRemoved(d2);
    EXPECT_EQ(DBDownloadItem::getAllRemovableDownloadedItemsWithUserID("u1"), std::vector<std::string>{"d2"});
    EXPECT_EQ(DBDownloadItem::getDownloadCount(), 1);
    // Marking d2 removed with the value 2 takes it off the removable list.
    DBDownloadItem::markDownloadItemRemoved(std::vector<std::string>{"d2"}, 2);
    EXPECT_TRUE(DBDownloadItem::getAllRemovableDownloadedItemsWithUserID("u1").empty());
}

TEST_F(OwnerTablesTest, DownloadMaxServerIdComesFromTheUsersOwnPulledRows) {
    // An empty table gives the string "0".
    EXPECT_EQ(DBDownloadItem::getDownloadMaxServerIDwithUserID("x"), "0");
    auto pulled = download("p", DBDownloadItem::kStateDownloaded);
    pulled.serverID = 321;
    pulled.userID = "someone";
    pulled.time = "1500000000";
    DBDownloadItem::addDownloadItem(pulled);
    EXPECT_EQ(DBDownloadItem::getDownloadMaxServerIDwithUserID("x"), "0") << "another account's ids are not his";
    EXPECT_EQ(DBDownloadItem::getDownloadMaxServerIDwithUserID("someone"), "321");
    // The markers stored above the 32-bit range are no ids of the service.
    for (auto marker : {DBDownloadItem::kPushedMarker, DBDownloadItem::kRevivedMarker}) {
        // These rows are written with raw SQL so that the marker values land directly in serverid.
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
            SQLite::Statement stmt(db, "INSERT INTO download (md5sum, state, userid, serverid, removed) "
                                       "VALUES (?, 4, 'someone', ?, 0)");
            stmt.bind(1, "marked" + std::to_string(marker));
            stmt.bind(2, static_cast<std::int64_t>(marker));
            stmt.exec();
        });
    }
    // The marker rows do not raise the maximum, so it stays at the pulled row's 321.
    EXPECT_EQ(DBDownloadItem::getDownloadMaxServerIDwithUserID("someone"), "321");
    auto row = DBDownloadItem::getAllDownloaded().at(0);
    EXPECT_EQ(row->serverID, 321);
    EXPECT_EQ(row->time.value_or(""), "1500000000");
    // Whether the local file exists depends on the file at the path built from the row's title and
    // artist, which is written on the next line.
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
    // The items were saved as 5 then 2 but load as 2 then 5, in key order.
    EXPECT_EQ(loaded[0]->typeID, 2);  // key order after a restart
    EXPECT_EQ(loaded[1]->description(), "<DBHallFeedSortTypeItem> id = 5, name = Rock");
    // A repeated id rolls the whole save back.
    EXPECT_FALSE(DBHallFeedSortTypeItem::saveItems({item(7, "A"), item(7, "B")}));
    // The save with the repeated id failed, and the earlier two categories remain.
    EXPECT_EQ(DBHallFeedSortTypeItem::loadItems().size(), 2u);
}

}  // namespace
