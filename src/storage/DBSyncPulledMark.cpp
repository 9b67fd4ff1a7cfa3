/*
 * Records which user and list-type pairs carry a pull mark, as rows with no other columns, so a
 * row's presence is the mark. The queue overloads open their own block on the main database and
 * report by bool. The database overloads throw through exec inside a caller's transaction.
 */
#include "storage/DBSyncPulledMark.h"

#include <SQLiteCpp/Statement.h>

#include "storage/DatabaseQueue.h"
#include "storage/SqlUtils.h"
#include "storage/VelmoDatabase.h"

void DBSyncPulledMark::createTable(SQLite::Database& db) {
    SqlUtils::execQuietly(db,
                          "CREATE TABLE IF NOT EXISTS sync_pulled (userid TEXT NOT NULL, type TEXT NOT NULL, "
                          "PRIMARY KEY (userid, type))");
}

bool DBSyncPulledMark::mark(const std::string& userID, const std::string& type) {
    bool kept = false;
    VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
        // OR IGNORE makes marking an already marked pair a no-op instead of a key conflict.
        SQLite::Statement stmt(db, "INSERT OR IGNORE INTO sync_pulled (userid, type) VALUES (?, ?)");
        stmt.bind(1, userID);
        stmt.bind(2, type);
        kept = SqlUtils::run(stmt);
    });
    return kept;
}

bool DBSyncPulledMark::isMarked(const std::string& userID, const std::string& type) {
    bool marked = false;
    VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "SELECT 1 FROM sync_pulled WHERE userid = ? AND type = ? LIMIT 1");
        stmt.bind(1, userID);
        stmt.bind(2, type);
        marked = stmt.executeStep();
    });
    return marked;
}

void DBSyncPulledMark::mark(const std::string& userID, const std::string& type, SQLite::Database& db) {
    SQLite::Statement stmt(db, "INSERT OR IGNORE INTO sync_pulled (userid, type) VALUES (?, ?)");
    stmt.bind(1, userID);
    stmt.bind(2, type);
    stmt.exec();
}

void DBSyncPulledMark::unmark(const std::string& userID, const std::string& type, SQLite::Database& db) {
    SQLite::Statement stmt(db, "DELETE FROM sync_pulled WHERE userid = ? AND type = ?");
    stmt.bind(1, userID);
    stmt.bind(2, type);
    stmt.exec();
}

// Removes the marks of every user and every type, not only those of the signed-in user.
void DBSyncPulledMark::forgetMarksOfEarlierRule(SQLite::Database& db) { db.exec("DELETE FROM sync_pulled"); }
