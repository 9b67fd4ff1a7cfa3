/*
 * Keeps the import's one mark row in a small table of the given database, under a fixed name, so
 * there is never more than one mark. read, write and adopt first make sure the table and its owner
 * columns exist, then read, replace, delete or set the owner of that row.
 * rowsKeptFromAnotherAccount checks for the table and columns before it reads, so on a database
 * that lacks them it changes nothing.
 */
#include "storage/OldHistoryImportMark.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "storage/SqlUtils.h"

namespace {

constexpr const char* kMarkTable = "oldgenerationmark";
constexpr const char* kMarkName = "history";

// The table as the last version made it lacks the owner's columns: they are
// added, and a mark without an owner takes the account current when the
// import resumes.
void ensureTable(SQLite::Database& db) {
    SqlUtils::execQuietly(db, std::string("CREATE TABLE IF NOT EXISTS ") + kMarkTable +
                                  " (name TEXT PRIMARY KEY, lastid INTEGER, digest TEXT)");
    // The column name is the text before the first space, e.g. "unownedfrom" from "unownedfrom
    // INTEGER". A column that is already present is skipped, so calling this again adds nothing.
    for (const char* column : {"owner TEXT", "unownedfrom INTEGER", "unownedto INTEGER"})
        if (!SqlUtils::columnExists(db, kMarkTable, std::string(column).substr(0, std::string(column).find(' '))))
            db.exec(std::string("ALTER TABLE ") + kMarkTable + " ADD COLUMN " + column);
}

std::optional<std::int64_t> optionalInteger(SQLite::Statement& stmt, int column) {
    if (stmt.getColumn(column).isNull()) return std::nullopt;
    return stmt.getColumn(column).getInt64();
}

// A missing value binds SQL NULL, which optionalInteger in read turns back into an empty optional.
void bindInteger(SQLite::Statement& stmt, int index, const std::optional<std::int64_t>& value) {
    if (value)
        stmt.bind(index, static_cast<std::int64_t>(*value));
    else
        stmt.bind(index);
}

}  // namespace

std::optional<OldHistoryImportMark> OldHistoryImportMark::read(SQLite::Database& db) {
    ensureTable(db);
    SQLite::Statement stmt(db, std::string("SELECT lastid, digest, owner, unownedfrom, unownedto FROM ") + kMarkTable +
                                   " WHERE name = ?");
    stmt.bind(1, kMarkName);
    // No row under the name means no mark. A stored NULL digest reads as an empty string.
    if (!stmt.executeStep()) return std::nullopt;
    OldHistoryImportMark mark;
    mark.lastID = optionalInteger(stmt, 0);
    mark.digest = stmt.getColumn(1).isNull() ? std::string() : stmt.getColumn(1).getString();
    if (!stmt.getColumn(2).isNull()) mark.owner = stmt.getColumn(2).getString();
    mark.unownedFrom = optionalInteger(stmt, 3);
    mark.unownedTo = optionalInteger(stmt, 4);
    return mark;
}

void OldHistoryImportMark::write(SQLite::Database& db, const std::optional<OldHistoryImportMark>& mark) {
    ensureTable(db);
    if (!mark) {
        SQLite::Statement clear(db, std::string("DELETE FROM ") + kMarkTable + " WHERE name = ?");
        clear.bind(1, kMarkName);
        clear.exec();
        return;
    }
    // OR REPLACE on the name primary key overwrites the single mark row instead of adding a second
    // one.
    SQLite::Statement put(db, std::string("INSERT OR REPLACE INTO ") + kMarkTable +
                                  " (name, lastid, digest, owner, unownedfrom, unownedto) VALUES (?, ?, ?, ?, ?, ?)");
    put.bind(1, kMarkName);
    bindInteger(put, 2, mark->lastID);
    put.bind(3, mark->digest);
    SqlUtils::bindText(put, 4, mark->owner);
    bindInteger(put, 5, mark->unownedFrom);
    bindInteger(put, 6, mark->unownedTo);
    put.exec();
}

void OldHistoryImportMark::adopt(SQLite::Database& db, const std::string& owner) {
    ensureTable(db);
    // The "owner IS NULL" guard means only the first owner sticks: a later call changes nothing,
    // and so does a call when no mark row exists.
    SQLite::Statement put(db, std::string("UPDATE ") + kMarkTable + " SET owner = ? WHERE name = ? AND owner IS NULL");
    put.bind(1, owner);
    put.bind(2, kMarkName);
    put.exec();
}

std::pair<std::int64_t, std::int64_t> OldHistoryImportMark::rowsKeptFromAnotherAccount(SQLite::Database& db,
                                                                                      const std::string& userID) {
    // {1, 0} is an empty range because its start is above its end.
    constexpr std::pair<std::int64_t, std::int64_t> none{1, 0};
    // These checks come before read because read would create the table or add the columns.
    if (!SqlUtils::tableExists(db, kMarkTable) || !SqlUtils::columnExists(db, kMarkTable, "unownedto")) return none;
    const auto mark = read(db);
    // A range is returned only when a stored owner differs from userID and both ends exist. For
    // example, owner "a" with range 10..40 gives {10, 40} for "b" but none for "a".
    if (!mark || !mark->owner || *mark->owner == userID || !mark->unownedFrom || !mark->unownedTo) return none;
    return {*mark->unownedFrom, *mark->unownedTo};
}
