#include "storage/MainDatabaseMigration.h"

#include <filesystem>
#include <vector>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include "common/FileInside.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/UserDefaults.h"
#include "storage/DBDownloadItem.h"
#include "storage/DBDownloadRemoval.h"
#include "storage/DBSyncPullPosition.h"
#include "storage/DBSyncPulledMark.h"
#include "storage/DBHallFeedSortTypeItem.h"
#include "storage/DBHistory2Item.h"
#include "storage/DBLocalItem.h"
#include "storage/DBNewsItem.h"
#include "storage/DBUserStatistic.h"
#include "storage/DBVersionItem.h"
#include "storage/DoubledHistoryRows.h"
#include "storage/DatabaseQueue.h"
#include "storage/LegacyTime.h"
#include "storage/PulledHistoryRows.h"
#include "storage/SqlUtils.h"
#include "storage/UserTokenStore.h"

namespace {

// Moves one table of the first schema (result, time, date) into a history
// table, newest first, then drops it. Any failure throws and rolls the
// caller's transaction back, so the old table then stays as it was.
void moveOldHistory(SQLite::Database& db, const char* from, const char* to, const std::optional<std::string>& uid) {
    if (!SqlUtils::tableExists(db, from)) return;
    struct Row {
        std::string time, result;
    };
    std::vector<Row> rows;
    {
        SQLite::Statement stmt(db, std::string("SELECT result, time, date FROM ") + from +
                                       " ORDER BY date DESC, time DESC");
        while (stmt.executeStep())
            rows.push_back({LegacyTime::secondsTextFromDate(SqlUtils::text(stmt, "date"), SqlUtils::text(stmt, "time")),
                            SqlUtils::text(stmt, "result")});
    }
    for (const auto& row : rows)
        if (!DBHistory2Item::insertToTable(to, row.time, "", row.result, uid, db))
            throw SQLite::Exception("old history row could not be moved");
    db.exec(std::string("DROP TABLE ") + from);
}

// Recordings the first schema kept in the user defaults, by file name.
std::vector<std::string> unrecognizedRecordFiles(bool& present) {
    std::vector<std::string> names;
    const auto value = platform::UserDefaults::standard().objectForKey(MainDatabaseMigration::kUnrecognizedRecordFileKey);
    present = value && value->is_array();
    if (!present) return names;
    for (const auto& name : *value)
        if (name.is_string()) names.push_back(name.get<std::string>());
    return names;
}

// Earlier versions kept the sign-in token in the clear in the user table. It
// moves into the credential store (unless the store already holds a token
// for that user), and the column is cleared only once the store has it, so
// an upgraded user stays signed in and no clear copy is kept.
void moveClearTokensToCredentialStore(SQLite::Database& db) {
    try {
        std::vector<std::pair<std::string, std::string>> rows;
        {
            SQLite::Statement stmt(db, "SELECT uid, token FROM user WHERE token IS NOT NULL AND token != ''");
            while (stmt.executeStep()) rows.emplace_back(SqlUtils::text(stmt, "uid"), SqlUtils::text(stmt, "token"));
        }
        SQLite::Statement clear(db, "UPDATE user SET token = NULL WHERE uid = ?");
        for (const auto& [uid, token] : rows) {
            // A row without a user id cannot be signed in again; its token is only dropped.
            const bool held = uid.empty() || UserTokenStore::token(uid).has_value() ||
                              UserTokenStore::setToken(uid, token);
            if (!held) continue;
            clear.tryReset();
            clear.bind(1, uid);
            SqlUtils::run(clear);
        }
    } catch (const SQLite::Exception&) {
        // A user table of an unknown shape is left as it is.
    }
}

void createUserTable(SQLite::Database& db) {
    SqlUtils::execQuietly(db,
                          "CREATE TABLE IF NOT EXISTS user (uid TEXT PRIMARY KEY, token TEXT, nickname TEXT, "
                          "\"desc\" TEXT, sex TEXT, type TEXT, icon TEXT, time TEXT, phototime TEXT, logintype TEXT, "
                          "fancnt INTEGER, followcnt INTEGER, collectcnt INTEGER, taskcnt INTEGER, sharecnt INTEGER)");
}

void addUserColumns(SQLite::Database& db) {
    for (const char* column : {"logintype TEXT", "fancnt INTEGER", "followcnt INTEGER", "collectcnt INTEGER",
                               "taskcnt INTEGER", "sharecnt INTEGER"})
        SqlUtils::execQuietly(db, std::string("ALTER TABLE user ADD COLUMN ") + column);
}

}  // namespace

void MainDatabaseMigration::run(DatabaseQueue& queue, const std::optional<std::string>& uid) {
    // The version the file had before this launch; every step tests it.
    const auto v = DBVersionItem::getCurrentVersion(queue);

    queue.inDatabase([&](SQLite::Database& db) {
        if (SqlUtils::tableExists(db, "version") && v > 1) return;
        SqlUtils::execQuietly(db, "DROP TABLE IF EXISTS version");
        DBVersionItem::createTable(db);
        DBVersionItem::upgradeVersion(kCurrentVersion, db);
    });

    queue.inDatabase([](SQLite::Database& db) {
        if (!SqlUtils::tableExists(db, DBHistory2Item::kManualTable) ||
            !SqlUtils::tableExists(db, DBHistory2Item::kAutoTable))
            DBHistory2Item::createTable(db);
    });

    bool listedFilesPresent = false;
    const auto listedFiles = unrecognizedRecordFiles(listedFilesPresent);
    const auto documents = platform::Directories::standard().documents();
    const bool moved = queue.inTransaction([&](SQLite::Database& db, bool&) {
        moveOldHistory(db, "history", DBHistory2Item::kManualTable, uid);
        for (const auto& name : listedFiles) {
            const std::string time = name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
            // Only the file's own name is joined, so a listed name cannot point
            // outside the documents directory; one that names no file is no recording.
            const auto path = fileInside(documents, name);
            if (!path) continue;
            if (!DBHistory2Item::insertToTable(DBHistory2Item::kManualTable, time, path->string(), std::nullopt, uid,
                                               db))
                throw SQLite::Exception("listed recording could not be stored");
        }
        moveOldHistory(db, "autohistory", DBHistory2Item::kAutoTable, uid);
    });
    // The defaults key goes only once its recordings stand in the table.
    if (moved && listedFilesPresent) {
        auto& defaults = platform::UserDefaults::standard();
        defaults.removeObject(kUnrecognizedRecordFileKey);
        defaults.synchronize();
    }

    DoubledHistoryRows::mergeOnce(queue);

    queue.inDatabase([&](SQLite::Database& db) {
        if (!SqlUtils::tableExists(db, "user")) createUserTable(db);
        else if (v == 0) addUserColumns(db);
        moveClearTokensToCredentialStore(db);
    });

    queue.inDatabase([&](SQLite::Database& db) {
        if (!SqlUtils::tableExists(db, "download")) DBDownloadItem::createTable(db);
        else if (v < 2) DBDownloadItem::upgradeTable_0_2(db);
        // Added after the schema versions: every file gets them when it lacks them.
        DBDownloadRemoval::createTable(db);
        DBSyncPulledMark::createTable(db);
        PulledHistoryRows::createIndexes(db);
        DBHistory2Item::createIndexes(db);
    });

    // A file from before the pulls kept their positions gets the table once,
    // and with it forgets the pull marks that may say less than they seem.
    queue.inTransaction([](SQLite::Database& db, bool&) {
        if (SqlUtils::tableExists(db, DBSyncPullPosition::kTable)) return;
        DBSyncPullPosition::createTable(db);
        DBSyncPulledMark::forgetMarksOfEarlierRule(db);
    });

    queue.inDatabase([](SQLite::Database& db) { DBHallFeedSortTypeItem::createTable(db); });

    queue.inDatabase([](SQLite::Database& db) {
        SqlUtils::execQuietly(db,
                              "CREATE TABLE IF NOT EXISTS favorite (md5sum TEXT PRIMARY KEY, result TEXT, album TEXT, "
                              "songname TEXT, artistname TEXT, time TEXT)");
        DBLocalItem::createTable(db);
        DBUserStatistic::createTable(db);
        DBNewsItem::createTable(db);
    });
}
