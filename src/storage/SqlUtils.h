#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

// Small helpers shared by the row classes: quiet statements, binding of
// optional texts and reading columns by name with defaults for NULL.
class SqlUtils {
public:
    // Runs fixed SQL (never built from outside text); false on any error.
    static bool execQuietly(SQLite::Database& db, const std::string& sql);
    static bool tableExists(SQLite::Database& db, const std::string& table);
    static bool columnExists(SQLite::Database& db, const std::string& table, const std::string& column);

    // Binds a text, or NULL when there is none.
    static void bindText(SQLite::Statement& stmt, int index, const std::optional<std::string>& value);

    // Column readers by name; NULL gives the empty text / 0 / nothing.
    static std::string text(SQLite::Statement& stmt, const char* column);
    static std::optional<std::string> optionalText(SQLite::Statement& stmt, const char* column);
    static std::int64_t integer(SQLite::Statement& stmt, const char* column);

    // Runs a prepared statement that returns no rows; false on error.
    static bool run(SQLite::Statement& stmt);
};
