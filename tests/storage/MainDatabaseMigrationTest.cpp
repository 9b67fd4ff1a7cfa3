#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "platform/foundation/UserDefaults.h"
#include "storage/DBVersionItem.h"
#include "storage/DatabaseQueue.h"
#include "storage/MainDatabaseMigration.h"
#include "storage/StorageTest.h"
#include "support/StoredFileStandIns.h"
#include "storage/UserTokenStore.h"
#include "storage/VelmoDatabase.h"

namespace {

class MainDatabaseMigrationTest : public storagetest::StorageTest {
protected:
    std::filesystem::path mainFile() const { return documents() / VelmoDatabase::kFileName; }

    // Every table's schema and rows, as text, to compare two states of the file.
    std::string snapshot() {
        // Walks the tables in name order and their rows in the order SQLite returns them. The
        // comparison therefore also catches rows that come back in a different order after a
        // relaunch.
        std::string out;
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
            SQLite::Statement tables(db, "SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name");
            while (tables.executeStep()) {
                const std::string name = tables.getColumn("name").getString();
                out += tables.getColumn("sql").getString() + "\n";
                SQLite::Statement rows(db, "SELECT * FROM \"" + name + "\"");
                while (rows.executeStep()) {
                    for (int i = 0; i < rows.getColumnCount(); ++i)
                        out += (rows.getColumn(i).isNull() ? "<null>" : rows.getColumn(i).getString()) + "|";
                    out += "\n";
                }
            }
        });
        return out;
    }

    std::vector<std::string> columns(const std::string& table) {
        std::vector<std::string> names;
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
            SQLite::Statement stmt(db, "SELECT name FROM pragma_table_info(?)");
            stmt.bind(1, table);
            while (stmt.executeStep()) names.push_back(stmt.getColumn("name").getString());
        });
        return names;
    }

    long long scalar(const std::string& sql) {
        // v stays -1 when the block never reaches the assignment, so a failed read shows as -1
        // rather than as a count of 0.
        long long v = -1;
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) { v = db.execAndGet(sql).getInt64(); });
        return v;
    }

    // Closes the queue and opens it again, so whatever runs on opening sees the file as the last
    // start left it.
    void relaunch() {
        VelmoDatabase::closeForRelaunch();
        VelmoDatabase::queue();
    }
};

// The download table's columns in declared order. The test files compare against this list whole.
const std::vector<std::string> kDownloadColumns = {"md5sum", "album",    "title",   "artist", "state",
                                                   "userid", "serverid", "removed", "time"};
const std::vector<std::string> kUserColumns = {"uid",  "token",     "nickname", "desc",     "sex",
                                               "type", "icon",      "time",     "phototime", "logintype",
                                               "fancnt", "followcnt", "collectcnt", "taskcnt", "sharecnt"};

// No file exists beforehand, so the first queue() builds every table.
TEST_F(MainDatabaseMigrationTest, FreshFileGetsEveryTableAtVersionTwo) {
    VelmoDatabase::queue();
    std::set<std::string> tables;
    VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (stmt.executeStep()) tables.insert(stmt.getColumn("name").getString());
    });
    for (const char* t : {"version", "history2m", "history2a", "user", "favorite", "local", "userstatistic", "vlnews",
                          "download", "hall_feed_sort_type", "download_removal", "sync_pulled"})
        EXPECT_TRUE(tables.count(t)) << t;
    EXPECT_EQ(scalar("SELECT count(*) FROM version"), 1);
    // The version table holds a single row, and the version read from it is 2.
    EXPECT_EQ(DBVersionItem::getCurrentVersion(*VelmoDatabase::queue()), 2u);
    EXPECT_EQ(columns("download"), kDownloadColumns);
    EXPECT_EQ(columns("user"), kUserColumns);
    EXPECT_EQ(columns("vlnews").size(), 13u);
}

TEST_F(MainDatabaseMigrationTest, VersionOneFileIsUpgradedAndKeepsEveryRow) {
    writeFixture(mainFile(), "main_v1.sql");
    VelmoDatabase::queue();
    EXPECT_EQ(scalar("SELECT count(*) FROM version"), 1);
    EXPECT_EQ(scalar("SELECT max(version) FROM version"), 2);
    EXPECT_EQ(columns("download"), kDownloadColumns);
    // Both old downloads gain the new columns with their defaults: serverid 0, removed 0, userid
    // NULL.
    EXPECT_EQ(scalar("SELECT count(*) FROM download WHERE serverid = 0 AND removed = 0 AND userid IS NULL"), 2);
    // Tables added later come to an older file too, empty.
    EXPECT_EQ(scalar("SELECT count(*) FROM download_removal"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM sync_pulled"), 0);
    EXPECT_EQ(columns("user"), kUserColumns);  // left alone: no column added twice
    EXPECT_EQ(scalar("SELECT count(*) FROM user WHERE nickname = 'nick' AND sharecnt = 5"), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM local"), 1);
    ASSERT_EQ(VelmoDatabase::getAllDisplayableHistorys("history2m").size(), 1u);
    // The next login adopts the old downloads.
    VelmoDatabase::updateUserID("77");
    EXPECT_EQ(scalar("SELECT count(*) FROM download WHERE userid = '77'"), 2);
}

TEST_F(MainDatabaseMigrationTest, ClearTokensMoveIntoTheCredentialStoreAndLeaveTheTable) {
    writeFixture(mainFile(), "main_v1.sql");
    VelmoDatabase::queue();
    // No user row keeps a non-empty token once the file is opened.
    EXPECT_EQ(scalar("SELECT count(*) FROM user WHERE token IS NOT NULL AND token != ''"), 0);
    EXPECT_EQ(UserTokenStore::token("77"), "clear-token");
}

TEST_F(MainDatabaseMigrationTest, ATokenTheStoreAlreadyHoldsIsKeptOverTheClearCopy) {
    writeFixture(mainFile(), "main_v1.sql");
    // The store already holds a token for uid 77. The clear copy in the file must not replace it,
    // yet it is still cleared from the table.
    ASSERT_TRUE(UserTokenStore::setToken("77", "newer-token"));
    VelmoDatabase::queue();
    EXPECT_EQ(UserTokenStore::token("77"), "newer-token");
    EXPECT_EQ(scalar("SELECT count(*) FROM user WHERE token IS NOT NULL AND token != ''"), 0);
}

TEST_F(MainDatabaseMigrationTest, UnversionedFileMovesOldHistoryAndListedRecordings) {
    writeFixture(mainFile(), "main_unversioned.sql");
    auto& defaults = platform::UserDefaults::standard();
    // Only two of these entries are expected to become rows below: the plain file name, and
    // "../../escape.caf" under its last component inside documents(). The number, "..", ".",
    // "x/.." and "" add none.
    defaults.setObject(MainDatabaseMigration::kUnrecognizedRecordFileKey,
                       nlohmann::json::array({"1600000000.123456.caf", "../../escape.caf", 7, "..", ".", "x/..", ""}));
    // Signing in first makes every moved row carry user ID "5", as checked below.
    signIn("5");
    VelmoDatabase::queue();

    EXPECT_EQ(columns("user"), kUserColumns);  // v was 0: the six columns were added
    EXPECT_EQ(scalar("SELECT count(*) FROM user WHERE uid = '5' AND nickname = 'old'"), 1);
    // The old history and autohistory tables are gone once their rows are moved.
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name IN ('history', 'autohistory')"), 0);
    // The key is removed only because the move succeeded. The rollback test shows it kept
    // otherwise.
    EXPECT_FALSE(defaults.objectForKey(MainDatabaseMigration::kUnrecognizedRecordFileKey).has_value());

    auto manual = VelmoDatabase::getAllDisplayableHistorys("history2m");
    ASSERT_EQ(manual.size(), 5u);
    // Waiting recordings first.
    std::set<std::string> waitingPaths = {manual[0]->path, manual[1]->path};
    EXPECT_TRUE(waitingPaths.count((documents() / "1600000000.123456.caf").string()));
    EXPECT_TRUE(waitingPaths.count((documents() / "escape.caf").string()));
    for (auto& row : manual) EXPECT_EQ(row->userID.value_or(""), "5");
    // Answered rows, newest first; an unreadable date becomes time 0.
    EXPECT_EQ(manual[2]->tracks.at(0).title, "Newer");
    EXPECT_EQ(manual[3]->tracks.at(0).title, "Older");
    // The time is written with six decimals, so 0 reads back as "0.000000".
    EXPECT_EQ(manual[4]->time, "0.000000");
    auto automatic = VelmoDatabase::getAllDisplayableHistorys("history2a");
    ASSERT_EQ(automatic.size(), 1u);
    EXPECT_EQ(automatic[0]->tracks.at(0).title, "Auto");
    EXPECT_EQ(columns("download"), kDownloadColumns);
    EXPECT_EQ(scalar("SELECT count(*) FROM download"), 1);
}

TEST_F(MainDatabaseMigrationTest, ListedRecordingsStayListedWhenTheMoveRollsBack) {
    // An old history table that cannot be read (no date column) rolls the move back.
    writeDatabase(mainFile(), "CREATE TABLE history (result TEXT, time TEXT);"
                              "INSERT INTO history VALUES ('[]', '10:00:00');");
    auto& defaults = platform::UserDefaults::standard();
    const auto listed = nlohmann::json::array({"1600000000.123456.caf"});
    defaults.setObject(MainDatabaseMigration::kUnrecognizedRecordFileKey, listed);
    VelmoDatabase::queue();
    // The listed recordings are left exactly as they were. The old table keeps its row and the new
    // history stays empty.
    EXPECT_EQ(defaults.objectForKey(MainDatabaseMigration::kUnrecognizedRecordFileKey), listed);
    EXPECT_TRUE(VelmoDatabase::getAllDisplayableHistorys("history2m").empty());
    EXPECT_EQ(scalar("SELECT count(*) FROM history"), 1);
}

TEST_F(MainDatabaseMigrationTest, RunningTheMigrationAgainChangesNothing) {
    // The empty name stands for a fresh file: no fixture is written for it.
    for (const char* fixture : {"main_v1.sql", "main_unversioned.sql", ""}) {
        SCOPED_TRACE(fixture);
        VelmoDatabase::closeForRelaunch();
        // The file is removed so that each round starts only from its own fixture.
        std::filesystem::remove(mainFile());
        if (*fixture) writeFixture(mainFile(), fixture);
        VelmoDatabase::queue();
        const auto first = snapshot();
        relaunch();
        // A second opening must leave every table's schema and rows as the first opening made
        // them.
        EXPECT_EQ(snapshot(), first);
        EXPECT_EQ(scalar("SELECT count(*) FROM version"), 1);
    }
}

TEST_F(MainDatabaseMigrationTest, AFileThatIsNoDatabaseIsReportedAndNeverOverwritten) {
    // 4096 bytes of 'z', which SQLite cannot read as a database.
    const std::string junk(4096, 'z');
    { std::ofstream(mainFile(), std::ios::binary) << junk; }
    ASSERT_TRUE(VelmoDatabase::openError().has_value());
    // Writes are refused and reads come back empty. Below, the file's bytes are checked to be
    // unchanged.
    EXPECT_FALSE(VelmoDatabase::addToHistory("history2m", "", std::string("[]")));
    EXPECT_TRUE(VelmoDatabase::getAllDisplayableHistorys("history2m").empty());
    EXPECT_EQ(VelmoDatabase::getLocalCount(), 0);
    EXPECT_FALSE(VelmoDatabase::hasUnreadNews());
    std::ifstream in(mainFile(), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), junk);
}

// The database is the program's own file read back: SQLite opened a FIFO
// in its place and failed at its first read, and the program went without
// its database. A FIFO is set aside and a new database serves; a file of
// 500 MB that is no database is reported and kept, as any damaged database
// is, and never read whole.
TEST_F(MainDatabaseMigrationTest, AFifoOrALongFileInTheDatabasesPlaceNeverHoldsItsQueue) {
    for (auto kind : testsupport::storedFileStandIns()) {
        SCOPED_TRACE(testsupport::describe(kind));
        VelmoDatabase::closeForRelaunch();
        ASSERT_TRUE(testsupport::placeStandIn(mainFile(), kind));
        std::optional<std::string> error;
        EXPECT_TRUE(testsupport::returnsWithoutWaitingOn(mainFile(), [&] { error = VelmoDatabase::openError(); }));
        // Every kind except the sparse file is set aside, with exactly one file beside the path,
        // and a new database takes writes. The sparse file is reported and left in place.
        if (kind != testsupport::StoredFileStandIn::Sparse500MB) {
            EXPECT_FALSE(error.has_value()) << *error;
            EXPECT_TRUE(testsupport::standInGone(mainFile(), kind));
            EXPECT_EQ(testsupport::setAsideBeside(mainFile()).size(), 1u);
            EXPECT_TRUE(VelmoDatabase::addToHistory("history2m", "", std::string("[]")));
        } else {
            EXPECT_TRUE(error.has_value());
            EXPECT_FALSE(testsupport::standInGone(mainFile(), kind)) << "a damaged database is kept where it is";
        }
        // Closes the database and removes it and anything set aside, so the next kind starts from
        // an empty folder.
        VelmoDatabase::closeForRelaunch();
        std::filesystem::remove(mainFile());
        for (const auto& file : testsupport::setAsideBeside(mainFile())) std::filesystem::remove(file);
    }
    // A link to a FIFO or a folder: the link went aside, never its target,
    // and no database was made where it pointed.
    EXPECT_TRUE(testsupport::nothingOutsideTouched());
}

// A database the user keeps elsewhere and links in is his: opened through
// the link, its rows listed and new ones stored there, the link kept.
TEST_F(MainDatabaseMigrationTest, ADatabaseThatIsALinkToARegularFileIsOpenedThroughIt) {
    // Stores one row first, so the file that is linked to afterwards already holds one history
    // row.
    ASSERT_TRUE(VelmoDatabase::addToHistory("history2m", "", std::string("[]")));
    VelmoDatabase::closeForRelaunch();
    const auto target = testsupport::linkToOutside(mainFile());
    // An empty target path means no link was made, and the test stops here.
    ASSERT_FALSE(target.empty());
    EXPECT_EQ(VelmoDatabase::openError(), std::nullopt);
    EXPECT_TRUE(testsupport::setAsideBeside(mainFile()).empty()) << "the user's link was set aside";
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys("history2m").size(), 1u);
    ASSERT_TRUE(VelmoDatabase::addToHistory("history2m", "", std::string("[]")));
    VelmoDatabase::closeForRelaunch();
    EXPECT_TRUE(std::filesystem::is_symlink(mainFile()));
    // The target behind the link holds the earlier row and the new one, so writes went through the
    // link.
    EXPECT_EQ(count(target, "SELECT count(*) FROM history2m"), 2);
}

}  // namespace
