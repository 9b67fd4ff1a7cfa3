#pragma once

// A store that refuses what the user just did, as a full disk, a read-only or
// a locked file would: a trigger aborts the statement with "disk is full",
// the cause the tests then look for in the log. The program runs no trigger
// it did not make, and removes any it finds when it opens a file: the test's
// own is let run on the open connection while it is in place, and goes with
// the next start.

#include <sqlite3.h>

#include <string>

#include "storage/DatabaseQueue.h"

namespace testsupport {

// Makes `table` refuse one kind of change (`when`: "BEFORE INSERT",
// "BEFORE UPDATE" or "BEFORE DELETE"). One refusal a table at a time; true
// when it is in place.
inline bool refuseChanges(DatabaseQueue& queue, const std::string& when, const std::string& table) {
    return queue.inDatabase([&](SQLite::Database& db) {
        sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
        db.exec("CREATE TRIGGER refuse_" + table + " " + when + " ON " + table +
                " BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    });
}

// The same for the rows that meet `condition` (on OLD's columns) alone: a
// write of many rows that fails part-way, as a kill or a full disk leaves it.
inline bool refuseChangesOfRows(DatabaseQueue& queue, const std::string& when, const std::string& table,
                                const std::string& condition) {
    return queue.inDatabase([&](SQLite::Database& db) {
        sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
        db.exec("CREATE TRIGGER refuse_" + table + " " + when + " ON " + table + " WHEN " + condition +
                " BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    });
}

// Lets the table take changes again (nothing to do when it took them).
inline bool allowChanges(DatabaseQueue& queue, const std::string& table) {
    return queue.inDatabase([&](SQLite::Database& db) { db.exec("DROP TRIGGER IF EXISTS refuse_" + table); });
}

}  // namespace testsupport
