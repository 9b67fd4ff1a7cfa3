/*
 * Tests the history tables of VelmoDatabase and the DBHistory2Item row type, each on the
 * StorageTest fixture with its settable clock, its documents folder and its signed-in user. Rows
 * are written locally with addToHistory or pulled with addToHistoryFromServer, then read back
 * through the listing, pushable, removable and server-id queries. The tests check the order rows
 * are listed in and which rows may be pushed. They also check how removal and ownership follow
 * from marks set on the rows, and how a result string is parsed into tracks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "storage/DBHistory2Item.h"
#include "storage/DatabaseQueue.h"
#include "storage/StorageTest.h"
#include "storage/VelmoDatabase.h"

namespace {

// A single-song result; its track's md5 is taken from "image", not from "md5sum" (checked below as
// "img1").
const std::string kOneSong =
    R"([{"name":"Song A","artist_name":"Artist A","album":"Album A","md5sum":"m1","image":"img1","play_offset":1200}])";
// Two songs in one result, so a row with it lists two tracks but is never pushable.
const std::string kTwoSongs =
    R"([{"name":"S1","artist_name":"A1","album":"","image":"i1"},{"name":"S2","artist_name":"A2","album":"","image":"i2"}])";
// The manual-history table; "history2a" below is a second table that updateUserID also reaches.
constexpr const char* kManual = "history2m";

class DBHistory2ItemTest : public storagetest::StorageTest {};

// The largest server id comes back as text, "0" when there is no row.
TEST_F(DBHistory2ItemTest, EmptyTableGivesEmptyListAndZeroServerID) {
    EXPECT_TRUE(VelmoDatabase::getAllDisplayableHistorys(kManual).empty());
    EXPECT_EQ(VelmoDatabase::getHistoryServerMaxID(kManual, "u1"), "0");
}

// A row with no result yet (std::nullopt) lists first, then answered rows newest first; its time
// is the clock's seconds with six decimals.
TEST_F(DBHistory2ItemTest, WaitingRowsListBeforeAnsweredRowsNewestFirst) {
    VelmoDatabase::addToHistory(kManual, "", kOneSong);
    advance(1);
    clock->setSecondsSince1970(1'700'000'010.0);
    VelmoDatabase::addToHistory(kManual, "", kTwoSongs);
    clock->setSecondsSince1970(1'700'000'020.0);
    // The recording's file is named after the same clock time as the row.
    VelmoDatabase::addToHistory(kManual, (documents() / "1700000020.000000.caf").string(), std::nullopt);

    auto rows = VelmoDatabase::getAllDisplayableHistorys(kManual);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0]->recognized);
    EXPECT_EQ(rows[0]->result, "");
    EXPECT_TRUE(rows[0]->tracks.empty());
    EXPECT_EQ(rows[0]->time, "1700000020.000000");
    EXPECT_EQ(rows[1]->tracks.size(), 2u);
    ASSERT_EQ(rows[2]->tracks.size(), 1u);
    EXPECT_EQ(rows[2]->tracks[0].md5, "img1");
    EXPECT_EQ(rows[2]->tracks[0].title, "Song A");
    EXPECT_EQ(rows[2]->tracks[0].artist, "Artist A");
    EXPECT_EQ(rows[2]->tracks[0].album, "Album A");
    EXPECT_FALSE(rows[2]->userID.has_value());  // written signed out
    EXPECT_FALSE(rows[2]->checked);
}

// Of three rows, only the one whose result parses to exactly one track is pushable, and only for
// its own user.
TEST_F(DBHistory2ItemTest, RemovedRowsDisappearAndOnlySingleSongRowsArePushable) {
    signIn("u1");
    VelmoDatabase::addToHistory(kManual, "", kOneSong);
    VelmoDatabase::addToHistory(kManual, "", kTwoSongs);
    // Text that is no JSON is still stored and listed (three rows below), but it is not pushable.
    VelmoDatabase::addToHistory(kManual, "", std::string("not json"));
    auto pushable = VelmoDatabase::getAllPushableHistorys(kManual, "u1");
    ASSERT_EQ(pushable.size(), 1u);
    EXPECT_EQ(pushable[0]->result, kOneSong);
    EXPECT_TRUE(VelmoDatabase::getAllPushableHistorys(kManual, "someone else").empty());

    VelmoDatabase::markHistoryPushedInTable(kManual, pushable[0]->historyID);
    EXPECT_TRUE(VelmoDatabase::getAllPushableHistorys(kManual, "u1").empty());
    // Marking a row pushed gives it no server id the pull would start after.
    EXPECT_EQ(VelmoDatabase::getHistoryServerMaxID(kManual, "u1"), "0");

    auto all = VelmoDatabase::getAllDisplayableHistorys(kManual);
    ASSERT_EQ(all.size(), 3u);
    // The ids are passed as a list here; the two given vanish from the listing and the third
    // stays.
    VelmoDatabase::markHistoryRemovedInTable(kManual, {all[0]->historyID, all[1]->historyID}, 1);
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys(kManual).size(), 1u);
}

TEST_F(DBHistory2ItemTest, ThePushedMarkerNeverLeaksOutAsTheLargestServerID) {
    signIn("u1");
    VelmoDatabase::addToHistory(kManual, "", kOneSong);
    auto pushable = VelmoDatabase::getAllPushableHistorys(kManual, "u1");
    ASSERT_EQ(pushable.size(), 1u);
    VelmoDatabase::markHistoryPushedInTable(kManual, pushable[0]->historyID);
    // Every row is a pushed one (-1): the pull still asks from 0.
    EXPECT_EQ(VelmoDatabase::getHistoryServerMaxID(kManual, "u1"), "0");
    // A pulled row carries the service's id, 42, which now becomes the largest.
    VelmoDatabase::addToHistoryFromServer(kManual, "song9", "T", "A", "", "1690000000", "u1", 42);
    EXPECT_EQ(VelmoDatabase::getHistoryServerMaxID(kManual, "u1"), "42");
}

// Pulled rows dedupe by recognition (same song and time), not by the service's id.
TEST_F(DBHistory2ItemTest, PulledRowsHaveOneTrackAndCountForRemoval) {
    VelmoDatabase::addToHistoryFromServer(kManual, "song9", "T", "A", "http://icon", "1690000000", "u1", 42);
    VelmoDatabase::addToHistoryFromServer(kManual, "song9", "T", "A", "http://icon", "1690000009", "u1", 7);
    auto rows = VelmoDatabase::getAllDisplayableHistorys(kManual);
    ASSERT_EQ(rows.size(), 2u);  // two recognitions of the service are two rows
    // The same recognition listed under a third id is the row it is.
    VelmoDatabase::addToHistoryFromServer(kManual, "song9", "T", "A", "http://icon", "1690000009", "u1", 8);
    ASSERT_EQ(VelmoDatabase::getAllDisplayableHistorys(kManual).size(), 2u);
    // rows is still the two-row list read before the duplicate pulls.
    ASSERT_EQ(rows[0]->tracks.size(), 1u);
    EXPECT_EQ(rows[0]->tracks[0].md5, "song9");
    EXPECT_EQ(rows[0]->tracks[0].album, "");
    EXPECT_EQ(rows[0]->path, "");
    EXPECT_EQ(VelmoDatabase::getHistoryServerMaxID(kManual, "u1"), "42");
    EXPECT_EQ(VelmoDatabase::getHistoryServerMaxID(kManual, "whoever"), "0") << "another account's ids are not his";
    VelmoDatabase::addToHistoryFromServer(kManual, "song9", "T", "A", "http://icon", "1690000000", "u1", 42);
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys(kManual).size(), 2u) << "an id held is not stored again";

    // The service is told the song: while the user keeps the other entry
    // of it, the removal waits; it goes with the removal of the last one.
    VelmoDatabase::markHistoryRemovedInTable(kManual, rows[0]->historyID, 1);
    // The other entry of song9 is still shown, so nothing is removable yet.
    EXPECT_TRUE(VelmoDatabase::getAllRemovableHistoryFromTable(kManual, "u1").ids.empty());
    VelmoDatabase::markHistoryRemovedInTable(kManual, rows[1]->historyID, 1);
    auto removable = VelmoDatabase::getAllRemovableHistoryFromTable(kManual, "u1");
    // Sorted because the order of the returned ids is not assumed.
    std::sort(removable.ids.begin(), removable.ids.end());
    EXPECT_EQ(removable.ids, (std::vector<std::int64_t>{std::min(rows[0]->historyID, rows[1]->historyID),
                                                        std::max(rows[0]->historyID, rows[1]->historyID)}));
    EXPECT_EQ(removable.md5s, (std::vector<std::string>{"song9", "song9"}));
}

// Answering a waiting row keeps its file path and stamps it with the clock at the answer, here
// 1700000500.25.
TEST_F(DBHistory2ItemTest, LateAnswerKeepsPathAndTakesTheNewTime) {
    VelmoDatabase::addToHistory(kManual, "/old/place/1.caf", std::nullopt);
    auto id = VelmoDatabase::getAllDisplayableHistorys(kManual)[0]->historyID;
    clock->setSecondsSince1970(1'700'000'500.25);
    VelmoDatabase::updateHistoryResultInTable(kManual, id, kOneSong);
    auto rows = VelmoDatabase::getAllDisplayableHistorys(kManual);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0]->recognized);
    EXPECT_EQ(rows[0]->path, "/old/place/1.caf");
    EXPECT_EQ(rows[0]->time, "1700000500.250000");
    // With one row, the bound id - 1 finds it and id itself does not, so the query lists only ids
    // above the one given.
    EXPECT_EQ(VelmoDatabase::getMoreDisplayableHistorys(kManual, id - 1).size(), 1u);
    EXPECT_TRUE(VelmoDatabase::getMoreDisplayableHistorys(kManual, id).empty());
}

// updateUserID gives an owner only to rows that have none, were not pulled, and are still shown.
TEST_F(DBHistory2ItemTest, UpdateUserIDTouchesOnlyUnownedUnsentShownRows) {
    VelmoDatabase::addToHistory(kManual, "", kOneSong);  // gets the id
    VelmoDatabase::addToHistory("history2a", "", kOneSong);  // gets the id
    VelmoDatabase::addToHistoryFromServer(kManual, "s", "t", "a", "", "1", std::nullopt, 5);  // synchronised
    signIn("owner");
    VelmoDatabase::addToHistory(kManual, "", kOneSong);  // already owned
    // With no provider, the next row is written ownerless, as when signed out.
    VelmoDatabase::setCurrentUserIDProvider(nullptr);
    VelmoDatabase::addToHistory(kManual, "", kTwoSongs);
    auto rows = VelmoDatabase::getAllDisplayableHistorys(kManual);
    VelmoDatabase::markHistoryRemovedInTable(kManual, rows[0]->historyID, 1);  // deleted, stays unowned

    VelmoDatabase::updateUserID("newcomer");
    std::map<std::string, int> owners;
    // Owners are counted by direct SQL over both tables, a NULL owner under "<null>".
    for (auto& table : {"history2m", "history2a"}) {
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
            SQLite::Statement stmt(db, std::string("SELECT userid FROM ") + table);
            while (stmt.executeStep())
                ++owners[stmt.getColumn("userid").isNull() ? "<null>" : stmt.getColumn("userid").getString()];
        });
    }
    // The two rows written signed out in either table; the pulled ownerless row and the removed
    // row stay NULL.
    EXPECT_EQ(owners["newcomer"], 2);
    EXPECT_EQ(owners["owner"], 1);
    EXPECT_EQ(owners["<null>"], 2);
}

// A name outside the known tables is refused before any SQL: the write fails, reads are empty and
// the server id is "0".
TEST_F(DBHistory2ItemTest, UnknownTableNamesReachNoSql) {
    const std::string hostile = "history2m; DROP TABLE history2m";
    EXPECT_FALSE(VelmoDatabase::addToHistory(hostile, "", kOneSong));
    EXPECT_TRUE(VelmoDatabase::getAllDisplayableHistorys(hostile).empty());
    EXPECT_EQ(VelmoDatabase::getHistoryServerMaxID(hostile, "u"), "0");
    EXPECT_TRUE(VelmoDatabase::addToHistory(kManual, "", kOneSong));
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys(kManual).size(), 1u);
}

// None, empty text, non-arrays, arrays without objects and cut-off JSON give no track; each object
// in an array counts, even an empty one or an error.
TEST_F(DBHistory2ItemTest, ParseTracksCases) {
    struct Case {
        std::optional<std::string> text;
        size_t tracks;
    } cases[] = {{std::nullopt, 0}, {"", 0},       {"[]", 0},        {"{}", 0},         {"\"x\"", 0},
                 {"[1, \"a\"]", 0}, {"[{}]", 1},   {kOneSong, 1},    {kTwoSongs, 2},    {"[{\"image\":", 0},
                 {R"([{"error":"Search time out","errorcode":30002}])", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(DBHistory2Item::parseTracksFromResult(c.text).size(), c.tracks) << c.text.value_or("<none>");
    // A numeric image becomes its decimal text; a null name becomes empty.
    auto numeric = DBHistory2Item::parseTracksFromResult(R"([{"image":12,"name":null}])");
    ASSERT_EQ(numeric.size(), 1u);
    EXPECT_EQ(numeric[0].md5, "12");
    EXPECT_EQ(numeric[0].title, "");
}

// Only the path's file name counts, looked for in the current documents folder, so
// "/somewhere/else/1700.caf" removes documents/1700.caf.
TEST_F(DBHistory2ItemTest, RemoveLocalFileLooksInTheCurrentDocumentsOnly) {
    DBHistory2Item item;
    item.path = "/somewhere/else/1700.caf";
    EXPECT_FALSE(item.removeLocalFile());  // no such file here
    { std::ofstream(documents() / "1700.caf") << "pcm"; }
    EXPECT_TRUE(item.removeLocalFile());
    EXPECT_FALSE(std::filesystem::exists(documents() / "1700.caf"));
    item.path = "..";
    EXPECT_FALSE(item.removeLocalFile());
}

}  // namespace
