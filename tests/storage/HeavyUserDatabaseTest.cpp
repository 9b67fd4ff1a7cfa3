#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <SQLiteCpp/Statement.h>

#include "storage/DatabaseQueue.h"
#include "storage/OldGenerationFile.h"
#include "storage/SocialDatabase.h"
#include "storage/StorageTest.h"
#include "storage/VelmoDatabase.h"
#include "support/ExcusedLongWaits.h"

namespace {

// The bound on one block's work (steps and time) stops a file whose own
// code would run without end; a heavy user's real data must never meet it.
// The rows here are as many as stays quick in the suite; the margin at
// 400,000 history rows and 200,000 letters was measured once from outside.
constexpr int kHistoryRows = 100'000;
constexpr int kLetters = 50'000;

// Rows made in one statement inside one transaction: quick at any count.
std::string numbered(int count, const std::string& insertSelect) {
    return "BEGIN; INSERT " + insertSelect + " FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
           "WHERE i < " + std::to_string(count) + ") SELECT i FROM n); COMMIT;";
}

double secondsSince(std::chrono::steady_clock::time_point began) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

class HeavyUserDatabaseTest : public storagetest::StorageTest {};

// The previous generation's history of a heavy user moves whole into the
// new table, is gone from the old file, and the first start's look-ups over
// it (the rows to push, the highest id, the list shown) read every row.
TEST_F(HeavyUserDatabaseTest, AHeavyUsersHistoryIsImportedAndReadWhole) {
    signIn("me");
    writeDatabase(OldGenerationFile::path(),
                  "CREATE TABLE history (ID INTEGER PRIMARY KEY, resultStr TEXT, date TEXT, datetime TEXT, "
                  "searchtype TEXT);" +
                      numbered(kHistoryRows,
                               "INTO history (resultStr, date, datetime, searchtype) SELECT "
                               "'[{\"name\":\"第九交响曲 Op. 125 · ' || i || '\",\"artist_name\":\"贝多芬 🎻\","
                               "\"album\":\"Symphonies\",\"md5sum\":\"m' || i || '\",\"image\":\"m' || i || '\"}]', "
                               "date('2010-01-01', '+' || (i / 100) || ' days'), "
                               "printf('%02d:%02d:%02d.000', i / 3600 % 24, i / 60 % 60, i % 60), '音乐'"));

    auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(importOldHistory(), std::size_t(kHistoryRows));
    std::printf("[ measure ] %d old rows imported in %.1f s\n", kHistoryRows, secondsSince(began));
    EXPECT_FALSE(OldGenerationFile::exists()) << "the old rows are removed once they stand in the new table";

    // Known: these whole-list reads (the test's own look, not a screen's)
    // each run as one block on the main database's queue; the import before
    // them runs in steps.
    testsupport::ExcusedLongWaits known("a heavy history read in one block each", "a block on database Zorvek.db");
    began = std::chrono::steady_clock::now();
    EXPECT_EQ(VelmoDatabase::getAllPushableHistorys("history2m", "me").size(), std::size_t(kHistoryRows));
    EXPECT_EQ(VelmoDatabase::getHistoryServerMaxID("history2m", "me"), "0");
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys("history2m").size(), std::size_t(kHistoryRows));
    std::printf("[ measure ] first start's look-ups over %d rows in %.1f s\n", kHistoryRows, secondsSince(began));

    // The next start makes the look-ups' indexes over every row again.
    VelmoDatabase::closeForRelaunch();
    began = std::chrono::steady_clock::now();
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys("history2m").size(), std::size_t(kHistoryRows));
    std::printf("[ measure ] reopened and listed in %.1f s\n", secondsSince(began));
}

// An earlier file's letters, keyed by their id alone, move to the key of
// conversation and id in one block: every one of a heavy user's letters.
TEST_F(HeavyUserDatabaseTest, AHeavyUsersLettersAreMovedToTheNewKeyWhole) {
    auto queue = SocialDatabase::openQueueForUser("me");
    ASSERT_TRUE(queue);
    // Known: an earlier file's letters move to the new key in one block,
    // all or none, once.
    testsupport::ExcusedLongWaits known("an earlier file's letters moved to the new key in one block",
                                        "a block on database socialme.db");
    ASSERT_TRUE(queue->inDatabase([](SQLite::Database& db) {
        db.exec("CREATE TABLE msg (msgid TEXT PRIMARY KEY, objuid TEXT, sendbyme INTEGER, username TEXT, "
                "usericonurl TEXT, posttime TEXT, content TEXT, \"read\" INTEGER)");
        db.exec(numbered(kLetters,
                         "INTO msg SELECT i, 'u' || (i % 500), i % 2, '用户 ' || (i % 500), 'http://i/' || (i % 500), "
                         "1400000000 + i, '一封信 ✉️ ' || printf('%.140c', 'x'), 1"));
    }));
    const auto began = std::chrono::steady_clock::now();
    auto db = std::make_shared<SocialDatabase>(queue, "me");
    std::printf("[ measure ] %d letters moved in %.1f s\n", kLetters, secondsSince(began));
    long long moved = 0, keyed = 0;
    ASSERT_TRUE(db->queue()->inDatabase([&](SQLite::Database& h) {
        keyed = h.execAndGet("SELECT pk FROM pragma_table_info('msg') WHERE name = 'objuid'").getInt();
        moved = h.execAndGet("SELECT count(*) FROM msg").getInt64();
    }));
    EXPECT_EQ(keyed, 1) << "moved to the key of conversation and id";
    EXPECT_EQ(moved, kLetters);
}

}  // namespace
