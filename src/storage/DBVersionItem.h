#pragma once

#include <cstdint>

#include <SQLiteCpp/Database.h>

class DatabaseQueue;

// The schema version row of a database file (table "version").
class DBVersionItem {
public:
    static void createTable(SQLite::Database& db);
    // The highest stored version; 0 when the table is missing or empty.
    static std::uint32_t getCurrentVersion(DatabaseQueue& queue);
    static std::uint32_t getCurrentVersion(SQLite::Database& db);
    static bool upgradeVersion(std::uint32_t version, SQLite::Database& db);
};
