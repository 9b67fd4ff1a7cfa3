/*
 * Saves and reads one PullWalk per user and list type, as the low, high, side and readany columns
 * of a row keyed by both. load comes in two forms: one opens its own block on the main database
 * queue, and the other serves a caller already in a block. save and forget take only the database,
 * and exec throws on failure, so the surrounding transaction can roll back.
 */
#include "storage/DBSyncPullPosition.h"

#include <SQLiteCpp/Statement.h>

#include "storage/DatabaseQueue.h"
#include "storage/SqlUtils.h"
#include "storage/VelmoDatabase.h"

void DBSyncPullPosition::createTable(SQLite::Database& db) {
    SqlUtils::execQuietly(db,
                          "CREATE TABLE IF NOT EXISTS sync_pull_position (userid TEXT NOT NULL, type TEXT NOT NULL, "
                          "low INTEGER NOT NULL, high INTEGER NOT NULL, side INTEGER NOT NULL, "
                          "readany INTEGER NOT NULL, PRIMARY KEY (userid, type))");
}

std::optional<PullWalk> DBSyncPullPosition::load(const std::string& userID, const std::string& type) {
    std::optional<PullWalk> walk;
    VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) { walk = load(userID, type, db); });
    return walk;
}

std::optional<PullWalk> DBSyncPullPosition::load(const std::string& userID, const std::string& type,
                                                 SQLite::Database& db) {
    SQLite::Statement stmt(db, "SELECT low, high, side, readany FROM sync_pull_position WHERE userid = ? AND type = ?");
    stmt.bind(1, userID);
    stmt.bind(2, type);
    // No row means no walk was saved, and the caller gets nullopt.
    if (!stmt.executeStep()) return std::nullopt;
    const auto side = SqlUtils::integer(stmt, "side");
    // Any positive stored side reads as After and any negative one as Before, so only the sign
    // matters; 0 reads as Unknown.
    return PullWalk::resumed(SqlUtils::integer(stmt, "low"), SqlUtils::integer(stmt, "high"),
                             side > 0   ? PullWalk::Side::After
                             : side < 0 ? PullWalk::Side::Before
                                        : PullWalk::Side::Unknown,
                             SqlUtils::integer(stmt, "readany") != 0);
}

void DBSyncPullPosition::save(const std::string& userID, const std::string& type, const PullWalk& walk,
                              SQLite::Database& db) {
    // INSERT OR REPLACE overwrites the single row of this user and type, so each pair keeps at
    // most one saved position.
    SQLite::Statement stmt(db,
                           "INSERT OR REPLACE INTO sync_pull_position (userid, type, low, high, side, readany) "
                           "VALUES (?, ?, ?, ?, ?, ?)");
    stmt.bind(1, userID);
    stmt.bind(2, type);
    stmt.bind(3, static_cast<std::int64_t>(walk.low()));
    stmt.bind(4, static_cast<std::int64_t>(walk.high()));
    stmt.bind(5, static_cast<int>(walk.side()));
    stmt.bind(6, walk.readAny() ? 1 : 0);
    stmt.exec();
}

void DBSyncPullPosition::forget(const std::string& userID, const std::string& type, SQLite::Database& db) {
    // After this, load for the same pair returns nullopt.
    SQLite::Statement stmt(db, "DELETE FROM sync_pull_position WHERE userid = ? AND type = ?");
    stmt.bind(1, userID);
    stmt.bind(2, type);
    stmt.exec();
}
