/*
 * Wraps SQLiteCpp for the row classes. Schema probes answer false instead of throwing. Column
 * readers copy a value's bytes by its reported length. The statement runner turns a failed write
 * into false, and logs it unless the row was refused as an existing key.
 */
#include "storage/SqlUtils.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include "storage/StoreLog.h"

bool SqlUtils::execQuietly(SQLite::Database& db, const std::string& sql) {
    return db.tryExec(sql) == SQLITE_OK;
}

bool SqlUtils::tableExists(SQLite::Database& db, const std::string& table) {
    try {
        // The name is bound rather than spliced in, so a table name holding quotes or signs needs
        // no escaping; any error, such as a locked file, reads as absent.
        SQLite::Statement stmt(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        stmt.bind(1, table);
        return stmt.executeStep();
    } catch (const SQLite::Exception&) {
        return false;
    }
}

bool SqlUtils::columnExists(SQLite::Database& db, const std::string& table, const std::string& column) {
    try {
        SQLite::Statement stmt(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
        stmt.bind(1, table);
        stmt.bind(2, column);
        return stmt.executeStep();
    } catch (const SQLite::Exception&) {
        return false;
    }
}

void SqlUtils::bindText(SQLite::Statement& stmt, int index, const std::optional<std::string>& value) {
    if (value) stmt.bind(index, *value);
    else stmt.bind(index);
}

std::string SqlUtils::text(SQLite::Statement& stmt, const char* column) {
    auto col = stmt.getColumn(column);
    if (col.isNull()) return {};
    // Copying by the byte count keeps a text with embedded zero bytes whole, where reading it as a
    // C string would stop at the first zero.
    return std::string(static_cast<const char*>(col.getBlob()), static_cast<std::size_t>(col.getBytes()));
}

std::optional<std::string> SqlUtils::optionalText(SQLite::Statement& stmt, const char* column) {
    auto col = stmt.getColumn(column);
    if (col.isNull()) return std::nullopt;
    return std::string(static_cast<const char*>(col.getBlob()), static_cast<std::size_t>(col.getBytes()));
}

std::int64_t SqlUtils::integer(SQLite::Statement& stmt, const char* column) {
    return stmt.getColumn(column).getInt64();
}

bool SqlUtils::run(SQLite::Statement& stmt) {
    try {
        stmt.exec();
        return true;
    } catch (const SQLite::Exception& e) {
        // A row refused because it is already stored is the expected answer
        // of an insert that keeps what is there; anything else lost a write.
        const int code = e.getExtendedErrorCode();
        // A duplicate primary or unique key (inserting an id already stored) returns false
        // unlogged; a full disk or locked file is logged, then also returns false.
        if (code != SQLITE_CONSTRAINT_UNIQUE && code != SQLITE_CONSTRAINT_PRIMARYKEY) {
            // The statement's fixed text names the table; values are bound, never in it.
            StoreLog::notKept("\"" + stmt.getQuery().substr(0, 60) + "\"", e.what());
        }
        return false;
    }
}
