/*
 * Keeps the schema version of one database file in a one-column "version" table, one row per
 * upgrade, keyed by the version number; the current version is the highest stored row. The queue
 * overload runs the same read as a block on the file's queue and waits for it.
 */
#include "storage/DBVersionItem.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include "storage/DatabaseQueue.h"
#include "storage/SqlUtils.h"

void DBVersionItem::createTable(SQLite::Database& db) {
    SqlUtils::execQuietly(db, "CREATE TABLE IF NOT EXISTS version (version INTEGER PRIMARY KEY)");
}

std::uint32_t DBVersionItem::getCurrentVersion(SQLite::Database& db) {
    // A file that never had the table reads as version 0, not as an error.
    if (!SqlUtils::tableExists(db, "version")) return 0;
    try {
        SQLite::Statement stmt(db, "SELECT version FROM version ORDER BY version DESC LIMIT 1");
        if (!stmt.executeStep()) return 0;
        const auto v = SqlUtils::integer(stmt, "version");
        // Zero or a negative stored value also reads as 0.
        return v > 0 ? static_cast<std::uint32_t>(v) : 0;
    } catch (const SQLite::Exception&) {
        return 0;
    }
}

std::uint32_t DBVersionItem::getCurrentVersion(DatabaseQueue& queue) {
    std::uint32_t version = 0;
    queue.inDatabase([&](SQLite::Database& db) { version = getCurrentVersion(db); });
    return version;
}

bool DBVersionItem::upgradeVersion(std::uint32_t version, SQLite::Database& db) {
    try {
        SQLite::Statement stmt(db, "INSERT INTO version (version) VALUES (?)");
        stmt.bind(1, static_cast<std::int64_t>(version));
        return SqlUtils::run(stmt);
    } catch (const SQLite::Exception&) {
        return false;
    }
}
