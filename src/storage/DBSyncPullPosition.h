#pragma once

#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>

#include "storage/PullWalk.h"

// Where the pull of each of a user's lists stopped (table
// "sync_pull_position" of the main database, one row per user and list
// type): the ids the walk through the service's pages has read and the side
// it goes to. A pull that stops before the list's end (the page cap, a
// failure, the program ending) is taken up from here at the next start
// instead of from the start. Written in the same transaction as the page
// that moved it, so the position never runs ahead of the rows.
struct DBSyncPullPosition {
    static constexpr const char* kTable = "sync_pull_position";

    static void createTable(SQLite::Database& db);
    // The walk saved for the user's list; nullopt when none was.
    static std::optional<PullWalk> load(const std::string& userID, const std::string& type);
    static std::optional<PullWalk> load(const std::string& userID, const std::string& type, SQLite::Database& db);
    // Inside a block of the main database's queue. Throws on an SQLite error,
    // so the page's transaction rolls back with it.
    static void save(const std::string& userID, const std::string& type, const PullWalk& walk, SQLite::Database& db);
    static void forget(const std::string& userID, const std::string& type, SQLite::Database& db);
};
