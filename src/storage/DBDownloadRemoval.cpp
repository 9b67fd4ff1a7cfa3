/*
 * Records removals a user still owes the service, one row per user and song, in a table keyed by
 * that pair. keep adds a removal, isOwed tests for one, owedSongs lists a user's songs, and settle
 * deletes one once the service confirms it. Each call works on a handle the caller already holds
 * open.
 */
#include "storage/DBDownloadRemoval.h"

#include <SQLiteCpp/Statement.h>

#include "storage/SqlUtils.h"

void DBDownloadRemoval::createTable(SQLite::Database& db) {
    SqlUtils::execQuietly(db,
                          "CREATE TABLE IF NOT EXISTS download_removal (md5sum TEXT NOT NULL, userid TEXT NOT NULL, "
                          "PRIMARY KEY (md5sum, userid))");
}

void DBDownloadRemoval::keep(SQLite::Database& db, const std::string& md5sum, const std::string& userID) {
    // With the (md5sum, userid) primary key, INSERT OR IGNORE makes a second keep of the same pair
    // do nothing instead of failing.
    SQLite::Statement stmt(db, "INSERT OR IGNORE INTO download_removal (md5sum, userid) VALUES (?, ?)");
    stmt.bind(1, md5sum);
    stmt.bind(2, userID);
    stmt.exec();
}

bool DBDownloadRemoval::isOwed(SQLite::Database& db, const std::string& md5sum, const std::string& userID) {
    SQLite::Statement stmt(db, "SELECT 1 FROM download_removal WHERE md5sum = ? AND userid = ? LIMIT 1");
    stmt.bind(1, md5sum);
    stmt.bind(2, userID);
    return stmt.executeStep();
}

std::vector<std::string> DBDownloadRemoval::owedSongs(SQLite::Database& db, const std::string& userID) {
    std::vector<std::string> songs;
    // Ordering by rowid gives the songs back in a stable order rather than the order of a scan.
    SQLite::Statement stmt(db, "SELECT md5sum FROM download_removal WHERE userid = ? ORDER BY rowid");
    stmt.bind(1, userID);
    while (stmt.executeStep()) songs.push_back(SqlUtils::text(stmt, "md5sum"));
    return songs;
}

void DBDownloadRemoval::settle(SQLite::Database& db, const std::string& md5sum, const std::string& userID) {
    SQLite::Statement stmt(db, "DELETE FROM download_removal WHERE md5sum = ? AND userid = ?");
    stmt.bind(1, md5sum);
    stmt.bind(2, userID);
    stmt.exec();
}
