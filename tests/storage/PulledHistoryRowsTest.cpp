#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/DBSyncPulledMark.h"
#include "storage/DatabaseQueue.h"
#include "storage/PulledHistoryRows.h"
#include "storage/StorageTest.h"
#include "storage/VelmoDatabase.h"

namespace {

class PulledHistoryRowsTest : public storagetest::StorageTest {
protected:
    std::filesystem::path mainFile() const { return documents() / VelmoDatabase::kFileName; }

    // What SQLite plans for the statement: each step's detail.
    std::vector<std::string> plan(const std::string& sql) {
        std::vector<std::string> steps;
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
            SQLite::Statement stmt(db, "EXPLAIN QUERY PLAN " + sql);
            while (stmt.executeStep()) steps.push_back(stmt.getColumn("detail").getString());
        });
        return steps;
    }
    long long scalar(const std::string& sql) {
        long long v = -1;
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) { v = db.execAndGet(sql).getInt64(); });
        return v;
    }
};

// The lookups a pulled entry makes (the row of its id, the row pushed with
// its song's time as sent, or with the same time's value) each go through
// an index, in both tables: none reads the whole table.
TEST_F(PulledHistoryRowsTest, EveryLookupOfAPulledEntryUsesAnIndex) {
    VelmoDatabase::queue();
    for (const std::string table : {"history2m", "history2a"}) {
        const std::string ofUser =
            "SELECT id, serverid, result FROM " + table + " WHERE userid IS 'u1' AND recognized = 1 AND ";
        for (const std::string& sql : {"SELECT id, removed FROM " + table + " WHERE userid IS 'u1' AND serverid = 7 LIMIT 1",
                                      ofUser + "time = '1700000001.250000'",
                                      ofUser + "CAST(time AS REAL) = 1700000001.25",
                                      "SELECT max(serverid) FROM " + table + " WHERE userid = 'u1' AND serverid > 0"}) {
            SCOPED_TRACE(sql);
            const auto steps = plan(sql);
            ASSERT_FALSE(steps.empty());
            for (const auto& step : steps) {
                EXPECT_EQ(step.find("SCAN " + table), std::string::npos) << step;
                if (step.find(table) != std::string::npos) {
                    EXPECT_NE(step.find("INDEX"), std::string::npos) << step;
                }
            }
        }
    }
}

// A data root an earlier version left (history tables without the indexes,
// pull marks kept under the rule of that time) gets the indexes once at its
// next open, and its marks are forgotten once: the lists are read to their
// end again. Marks set afterwards stay.
TEST_F(PulledHistoryRowsTest, AnEarlierDataRootGetsTheIndexesAndReadsItsMarkedListsOnce) {
    writeDatabase(mainFile(),
                  "CREATE TABLE version (version INTEGER);"
                  "INSERT INTO version VALUES (2);"
                  "CREATE TABLE history2m (id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT, path TEXT, result TEXT, "
                  "recognized INTEGER DEFAULT 0, removed INTEGER DEFAULT 0, serverid INTEGER DEFAULT 0, userid TEXT);"
                  "CREATE TABLE history2a (id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT, path TEXT, result TEXT, "
                  "recognized INTEGER DEFAULT 0, removed INTEGER DEFAULT 0, serverid INTEGER DEFAULT 0, userid TEXT);"
                  "INSERT INTO history2m (time, path, result, recognized, serverid, userid) "
                  "VALUES ('1600000000', '', '[{\"image\":\"h1\"}]', 1, 5, 'u1');"
                  "CREATE TABLE sync_pulled (userid TEXT NOT NULL, type TEXT NOT NULL, PRIMARY KEY (userid, type));"
                  "INSERT INTO sync_pulled VALUES ('u1', 'active_search'), ('u1', 'download');");
    VelmoDatabase::queue();
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name IN ('history2m', "
                     "'history2a') AND name LIKE '%_by_user_server_%'"),
              4);
    EXPECT_FALSE(DBSyncPulledMark::isMarked("u1", "active_search"));
    EXPECT_FALSE(DBSyncPulledMark::isMarked("u1", "download"));
    EXPECT_EQ(scalar("SELECT count(*) FROM history2m"), 1) << "the rows stay";

    ASSERT_TRUE(DBSyncPulledMark::mark("u1", "active_search"));
    VelmoDatabase::closeForRelaunch();
    VelmoDatabase::queue();
    EXPECT_TRUE(DBSyncPulledMark::isMarked("u1", "active_search")) << "forgotten once only";
}

}  // namespace
