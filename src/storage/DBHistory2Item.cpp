/*
 * Runs every statement on the two recognition history tables and turns their rows into
 * DBHistory2Item objects. Every table name passes through tableName first, and an empty answer
 * there makes a method return false or an empty result before any SQL is built. Single writes go
 * through DatabaseQueue::inDatabase, while multi-step reads and batches go through inTransaction;
 * the overloads that take a SQLite::Database run inside a block already on the queue. readRow
 * parses a row's answer into tracks only when its result column was selected. The push and removal
 * choices then keep only rows whose answer names exactly one song, and they compare songs by md5.
 */
#include "storage/DBHistory2Item.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include "common/DictionaryAccessors.h"
#include "common/FileInside.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/RunLoop.h"
#include "storage/DatabaseQueue.h"
#include "storage/PulledHistoryRows.h"
#include "storage/SqlUtils.h"
#include "platform/foundation/JsonLimits.h"

namespace {

using Items = std::vector<std::shared_ptr<DBHistory2Item>>;

// The one place a table name becomes SQL text; only the two fixed names pass.
std::string tableName(std::string_view table) {
    // For example, "history2a" comes back unchanged, while "history2a x" or any other text comes
    // back as "", which every caller checks for.
    return DBHistory2Item::isHistoryTable(table) ? std::string(table) : std::string();
}

// The defaults of 0 mean that a row inserted without these columns is shown, waiting and never
// sent.
std::string createSql(const std::string& table) {
    return "CREATE TABLE IF NOT EXISTS " + table +
           " (id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT, path TEXT, result TEXT, "
           "recognized INTEGER DEFAULT 0, removed INTEGER DEFAULT 0, serverid INTEGER DEFAULT 0, userid TEXT)";
}

// Columns are read by name, so every statement passed here must select id, time, path, recognized,
// removed, serverid and userid, and must also select result when withResult is set. Any nonzero
// removed mark, 1 or 2, reads back as 1.
std::shared_ptr<DBHistory2Item> readRow(SQLite::Statement& stmt, bool withResult) {
    auto item = std::make_shared<DBHistory2Item>();
    item->historyID = SqlUtils::integer(stmt, "id");
    item->time = SqlUtils::text(stmt, "time");
    item->path = SqlUtils::text(stmt, "path");
    item->recognized = SqlUtils::integer(stmt, "recognized") != 0;
    item->removed = SqlUtils::integer(stmt, "removed") != 0 ? 1 : 0;
    item->serverID = SqlUtils::integer(stmt, "serverid");
    item->userID = SqlUtils::optionalText(stmt, "userid");
    if (withResult) {
        item->result = SqlUtils::text(stmt, "result");
        item->tracks = DBHistory2Item::parseTracksFromResult(item->result);
    }
    return item;
}

// Appends to out and does not clear it, so several statements can fill one list in turn.
void readAll(SQLite::Statement& stmt, bool withResult, Items& out) {
    while (stmt.executeStep()) out.push_back(readRow(stmt, withResult));
}

// Runs one statement of the given table with bound values on the queue.
template <typename Bind>
bool runOn(DatabaseQueue& queue, std::string_view table, const std::string& sqlBeforeTable,
           const std::string& sqlAfterTable, Bind bind) {
    // The name is checked before the queue is entered, so an unknown table costs no block on the
    // queue.
    const auto name = tableName(table);
    if (name.empty()) return false;
    // Stays false if the block never runs.
    bool ok = false;
    queue.inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, sqlBeforeTable + name + sqlAfterTable);
        bind(stmt);
        ok = SqlUtils::run(stmt);
    });
    return ok;
}

}  // namespace

bool DBHistory2Item::isHistoryTable(std::string_view table) {
    return table == kManualTable || table == kAutoTable;
}

std::string DBHistory2Item::nowTimeText() {
    // "%f" prints six decimals: 12.5 seconds gives "12.500000".
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", platform::RunLoop::main().clock()->secondsSince1970());
    return buffer;
}

// IF NOT EXISTS makes these statements harmless at every open.
void DBHistory2Item::createTable(SQLite::Database& db) {
    SqlUtils::execQuietly(db, createSql(kManualTable));
    SqlUtils::execQuietly(db, createSql(kAutoTable));
}

void DBHistory2Item::createIndexes(SQLite::Database& db) {
    // The rows whose removal may be owed, found without a walk over the
    // shown ones: the sync looks for them at every start and answer. Rows
    // removed that the service never knew stay removed here for good, most
    // of what a heavy user removed: the index leaves them out as well.
    for (const std::string table : {kManualTable, kAutoTable})
        SqlUtils::execQuietly(db, "CREATE INDEX IF NOT EXISTS " + table + "_owed_removal_by_user ON " + table +
                                      " (userid) WHERE removed = 1 AND serverid != 0 AND recognized = 1");
}

// recognized follows whether an answer was given, not its text: an empty string still counts as
// answered, while no answer stores "" with recognized 0. SQLite exceptions become false.
bool DBHistory2Item::insertToTable(std::string_view table, const std::string& time, const std::string& path,
                                   const std::optional<std::string>& result, const std::optional<std::string>& uid,
                                   SQLite::Database& db) {
    const auto name = tableName(table);
    if (name.empty()) return false;
    try {
        SQLite::Statement stmt(db, "INSERT INTO " + name +
                                       " (time, path, result, recognized, removed, serverid, userid)"
                                       " VALUES (?, ?, ?, ?, 0, 0, ?)");
        stmt.bind(1, time);
        stmt.bind(2, path);
        stmt.bind(3, result.value_or(std::string()));
        stmt.bind(4, result ? 1 : 0);
        SqlUtils::bindText(stmt, 5, uid);
        return SqlUtils::run(stmt);
    } catch (const SQLite::Exception&) {
        return false;
    }
}

bool DBHistory2Item::insertToTable(std::string_view table, const std::string& time, const std::string& path,
                                   const std::optional<std::string>& result, const std::optional<std::string>& uid,
                                   DatabaseQueue& queue) {
    bool ok = false;
    // The result stays false if the block never runs.
    queue.inDatabase([&](SQLite::Database& db) { ok = insertToTable(table, time, path, result, uid, db); });
    return ok;
}

bool DBHistory2Item::insertToTableWithServerID(std::string_view table, const std::string& time,
                                               std::int64_t serverID, const std::optional<std::string>& result,
                                               const std::optional<std::string>& uid, DatabaseQueue& queue) {
    // The path is the empty literal, because a pulled row has no recording here.
    return runOn(queue, table, "INSERT INTO ",
                 " (time, path, result, recognized, removed, serverid, userid) VALUES (?, '', ?, ?, 0, ?, ?)",
                 [&](SQLite::Statement& stmt) {
                     stmt.bind(1, time);
                     stmt.bind(2, result.value_or(std::string()));
                     stmt.bind(3, result ? 1 : 0);
                     stmt.bind(4, static_cast<std::int64_t>(serverID));
                     SqlUtils::bindText(stmt, 5, uid);
                 });
}

bool DBHistory2Item::storePulledInTable(std::string_view table, const std::string& time, std::int64_t serverID,
                                        const std::string& md5, const std::string& result,
                                        const std::optional<std::string>& uid, DatabaseQueue& queue) {
    // Checked here so that an unknown table never opens a transaction.
    if (tableName(table).empty()) return false;
    return queue.inTransaction([&](SQLite::Database& db, bool& rollback) {
        // Setting rollback when the store fails leaves the table as it was, so a pulled entry is
        // kept whole or not at all.
        rollback = !PulledHistoryRows::store(db, table, time, serverID, md5, result, uid);
    });
}

std::vector<std::shared_ptr<DBHistory2Item>> DBHistory2Item::getAllDisplayableHistoryFromTable(
    std::string_view table, DatabaseQueue& queue) {
    // This folds a refused read into an empty list; callers that must tell the two apart use the
    // next method.
    return readDisplayableHistoryFromTable(table, queue).value_or(Items{});
}

std::optional<std::vector<std::shared_ptr<DBHistory2Item>>> DBHistory2Item::readDisplayableHistoryFromTable(
    std::string_view table, DatabaseQueue& queue) {
    Items items;
    const auto name = tableName(table);
    // An unknown table gives an empty list, not nullopt.
    if (name.empty()) return items;
    // Both selects run in one transaction, so they see the same rows. Waiting rows come before
    // answered ones, and each group is newest first.
    bool read = queue.inTransaction([&](SQLite::Database& db, bool&) {
        // Columns named explicitly: the waiting rows never read their result.
        SQLite::Statement waiting(db, "SELECT id, time, path, recognized, removed, serverid, userid FROM " + name +
                                          " WHERE removed = 0 AND recognized = 0 ORDER BY time DESC");
        readAll(waiting, false, items);
        SQLite::Statement answered(db, "SELECT id, time, path, result, recognized, removed, serverid, userid FROM " +
                                           name + " WHERE removed = 0 AND recognized = 1 ORDER BY time DESC");
        readAll(answered, true, items);
    });
    // nullopt means the store refused; it is not the same as an empty history.
    if (!read) return std::nullopt;
    return items;
}

int DBHistory2Item::readShownShare(std::string_view table, std::int64_t afterID, int limit, std::int64_t& lastID,
                                   Items& waiting, Items& answered, SQLite::Database& db) {
    // When no row is read, lastID is left as the caller passed it.
    const auto name = tableName(table);
    if (name.empty()) return 0;
    // A removed row's answer is neither read nor parsed. A row is shown by
    // the same test the whole list's read makes in SQL (removed = 0 and
    // recognized = 0 or 1): a mark of another value (NULL, 2, text) from an
    // older or damaged store is no shown row.
    SQLite::Statement stmt(db, "SELECT id, time, path, recognized, removed, serverid, userid, "
                               "CASE WHEN removed = 0 AND recognized = 0 THEN 0 "
                               "WHEN removed = 0 AND recognized = 1 THEN 1 END AS shown, "
                               "CASE WHEN removed = 0 AND recognized = 1 THEN result END AS result FROM " +
                                   name + " WHERE id > ? ORDER BY id LIMIT ?");
    stmt.bind(1, static_cast<std::int64_t>(afterID));
    stmt.bind(2, limit);
    int read = 0;
    // lastID advances over hidden rows too, so the next share starts past them. Example: with
    // afterID 0 and limit 3, rows 1 (removed), 2 (waiting) and 3 (answered) answer 3, set lastID
    // to 3, and fill waiting with row 2 and answered with row 3.
    while (stmt.executeStep()) {
        ++read;
        lastID = SqlUtils::integer(stmt, "id");
        if (stmt.getColumn("shown").isNull()) continue;
        // Passing recognized as withResult reads the result column only where the CASE left it
        // non-NULL.
        const bool recognized = SqlUtils::integer(stmt, "shown") == 1;
        (recognized ? answered : waiting).push_back(readRow(stmt, recognized));
    }
    return read;
}

std::vector<std::shared_ptr<DBHistory2Item>> DBHistory2Item::getMoreDisplayableHistoryFromTable(
    std::string_view table, std::int64_t afterID, DatabaseQueue& queue) {
    Items items;
    const auto name = tableName(table);
    if (name.empty()) return items;
    queue.inTransaction([&](SQLite::Database& db, bool&) {
        // Rows are filtered by id but ordered by time, so "more" means rows inserted after
        // afterID, shown newest first.
        SQLite::Statement stmt(db, "SELECT * FROM " + name +
                                       " WHERE removed = 0 AND recognized = 1 AND id > ? ORDER BY time DESC");
        stmt.bind(1, static_cast<std::int64_t>(afterID));
        readAll(stmt, true, items);
    });
    return items;
}

bool DBHistory2Item::updateResultInTable(std::string_view table, std::int64_t id, const std::string& result,
                                         DatabaseQueue& queue) {
    // The time is taken before the block is queued, so it is the time of the call, not the time
    // the write runs.
    const auto now = nowTimeText();
    return runOn(queue, table, "UPDATE ", " SET recognized = 1, result = ?, time = ? WHERE id = ?",
                 [&](SQLite::Statement& stmt) {
                     stmt.bind(1, result);
                     stmt.bind(2, now);
                     stmt.bind(3, static_cast<std::int64_t>(id));
                 });
}

bool DBHistory2Item::markRemovedInTable(std::string_view table, std::int64_t id, std::int32_t removed,
                                        DatabaseQueue& queue) {
    return runOn(queue, table, "UPDATE ", " SET removed = ? WHERE id = ?", [&](SQLite::Statement& stmt) {
        stmt.bind(1, removed);
        stmt.bind(2, static_cast<std::int64_t>(id));
    });
}

bool DBHistory2Item::markRemovedInTable(std::string_view table, const std::vector<std::int64_t>& ids,
                                        std::int32_t removed, DatabaseQueue& queue) {
    // The name is checked here so that an unknown table never opens a transaction.
    if (tableName(table).empty()) return false;
    return queue.inTransaction(
        [&](SQLite::Database& db, bool&) { markRemovedInTable(table, ids, removed, db); });
}

bool DBHistory2Item::markRemovedInTable(std::string_view table, const std::vector<std::int64_t>& ids,
                                        std::int32_t removed, SQLite::Database& db) {
    const auto name = tableName(table);
    if (name.empty()) return false;
    // One prepared statement is reused for every id.
    SQLite::Statement stmt(db, "UPDATE " + name + " SET removed = ? WHERE id = ?");
    bool every = true;
    for (auto id : ids) {
        stmt.tryReset();  // a refused row must not end the batch
        stmt.bind(1, removed);
        stmt.bind(2, static_cast<std::int64_t>(id));
        // run is written first so that it still executes after an earlier failure. With ids {4, 7,
        // 9} and 7 refused, 4 and 9 are marked and the answer is false.
        every = SqlUtils::run(stmt) && every;
    }
    return every;
}

bool DBHistory2Item::markPushedInTable(std::string_view table, std::int64_t id, DatabaseQueue& queue) {
    // The serverid IN (0, -2) test lets only unsent or unanswered rows become -1. A row at -1 or
    // one holding a positive id, such as 57, is left as it is.
    return runOn(queue, table, "UPDATE ", " SET serverid = -1 WHERE id = ? AND serverid IN (0, -2)",
                 [&](SQLite::Statement& stmt) { stmt.bind(1, static_cast<std::int64_t>(id)); });
}

std::vector<std::shared_ptr<DBHistory2Item>> DBHistory2Item::getAllPushableHistoryFromTable(
    std::string_view table, const std::string& userID, DatabaseQueue& queue) {
    Items rows;
    if (tableName(table).empty()) return rows;
    // The shared Database overload does the read, so both paths apply the same one-song filter.
    queue.inTransaction([&](SQLite::Database& db, bool&) { rows = getAllPushableHistoryFromTable(table, userID, db); });
    return rows;
}

std::vector<std::shared_ptr<DBHistory2Item>> DBHistory2Item::getAllPushableHistoryFromTable(
    std::string_view table, const std::string& userID, SQLite::Database& db) {
    Items rows;
    const auto name = tableName(table);
    if (name.empty()) return rows;
    // The song count lives in the JSON answer, so SQL cannot filter on it; rows with zero or
    // several songs are read here and dropped below, and they stay at 0 for good.
    SQLite::Statement stmt(db, "SELECT * FROM " + name +
                                   " WHERE removed = 0 AND recognized = 1 AND serverid = 0 AND userid = ? ORDER BY id");
    stmt.bind(1, userID);
    readAll(stmt, true, rows);
    Items pushable;
    for (auto& row : rows)
        if (row->tracks.size() == 1) pushable.push_back(row);
    return pushable;
}

std::vector<std::shared_ptr<DBHistory2Item>> DBHistory2Item::getPushableHistoryFromTable(
    std::string_view table, const std::string& userID, std::int64_t afterID, int limit, std::int64_t& lastID,
    SQLite::Database& db) {
    Items rows;
    const auto name = tableName(table);
    if (name.empty()) return rows;
    SQLite::Statement stmt(db, "SELECT * FROM " + name +
                                   " WHERE removed = 0 AND recognized = 1 AND serverid = 0 AND userid = ? AND id > ? "
                                   "ORDER BY id LIMIT ?");
    stmt.bind(1, userID);
    stmt.bind(2, afterID);
    stmt.bind(3, limit);
    readAll(stmt, true, rows);
    // lastID comes from the rows before filtering, so a page can advance even when it yields
    // nothing. Example: with afterID 10 and limit 2, row 11 (two songs) and row 12 (one song)
    // answer [12] and set lastID to 12. An empty page hands back afterID.
    lastID = rows.empty() ? afterID : rows.back()->historyID;
    Items pushable;
    for (auto& row : rows)
        if (row->tracks.size() == 1) pushable.push_back(row);
    return pushable;
}

bool DBHistory2Item::updateUserIDInTable(std::string_view table, const std::string& userID, DatabaseQueue& queue,
                                         std::int64_t keptFrom, std::int64_t keptTo) {
    // With the defaults 1 and 0, BETWEEN 1 AND 0 matches no rowid, so every eligible row is taken.
    // With 5 and 8, rows 5 to 8 keep a NULL userid. Removed rows written signed out stay without a
    // user.
    return runOn(queue, table, "UPDATE ",
                 " SET userid = ? WHERE removed = 0 AND serverid = 0 AND userid IS NULL AND rowid NOT BETWEEN ? AND ?",
                 [&](SQLite::Statement& stmt) {
                     stmt.bind(1, userID);
                     stmt.bind(2, static_cast<std::int64_t>(keptFrom));
                     stmt.bind(3, static_cast<std::int64_t>(keptTo));
                 });
}

std::string DBHistory2Item::getMaxServerID(std::string_view table, const std::string& userID, DatabaseQueue& queue) {
    const auto name = tableName(table);
    std::int64_t max = 0;
    // An unknown table answers "0" without touching the queue.
    if (name.empty()) return "0";
    queue.inDatabase([&](SQLite::Database& db) {
        // The serverid > 0 test ignores -1 and -2. max() is NULL when no row qualifies, and the
        // NULL check keeps max at 0 in that case.
        SQLite::Statement stmt(db, "SELECT max(serverid) FROM " + name + " WHERE userid = ? AND serverid > 0");
        stmt.bind(1, userID);
        if (stmt.executeStep() && !stmt.getColumn(0).isNull()) max = stmt.getColumn(0).getInt64();
    });
    return std::to_string(max > 0 ? max : 0);
}

bool DBHistory2Item::owesRemovalInTable(std::string_view table, const std::string& userID, DatabaseQueue& queue) {
    const auto name = tableName(table);
    bool owed = false;
    if (name.empty()) return false;
    // The partial index of removed rows keeps this to the few rows removed
    // here, however long the history.
    queue.inDatabase([&](SQLite::Database& db) {
        // This WHERE clause implies the partial index's own condition, which SQLite requires
        // before it will use that index; any change here must keep the two matching.
        SQLite::Statement stmt(db, "SELECT EXISTS (SELECT 1 FROM " + name +
                                       " WHERE removed = 1 AND userid = ? AND serverid != 0 AND recognized = 1)");
        stmt.bind(1, userID);
        owed = stmt.executeStep() && stmt.getColumn(0).getInt() != 0;
    });
    return owed;
}

RemovableHistory DBHistory2Item::getAllRemovableHistoryFromTable(std::string_view table, const std::string& userID,
                                                                 DatabaseQueue& queue) {
    RemovableHistory removable;
    if (tableName(table).empty()) return removable;
    // The Database overload does the work inside one transaction, so both of its reads see the
    // same rows.
    queue.inTransaction(
        [&](SQLite::Database& db, bool&) { removable = getAllRemovableHistoryFromTable(table, userID, db); });
    return removable;
}

RemovableHistory DBHistory2Item::getAllRemovableHistoryFromTable(std::string_view table, const std::string& userID,
                                                                 SQLite::Database& db) {
    RemovableHistory removable;
    Items rows;
    const auto name = tableName(table);
    if (name.empty()) return removable;
    Items kept;
    // These are the rows the service knows of (serverid -1 or positive) that were removed here and
    // not yet confirmed removed.
    SQLite::Statement stmt(db, "SELECT * FROM " + name +
                                   " WHERE removed = 1 AND serverid != 0 AND userid = ? AND recognized = 1 ORDER BY id");
    stmt.bind(1, userID);
    readAll(stmt, true, rows);
    // When nothing is owed, returning here skips the heavier read of every shown row.
    if (rows.empty()) return removable;
    // A row whose push has no answer yet, removed or not, holds its song
    // too: its push may land after a delete sent now.
    SQLite::Statement shown(db, "SELECT id, result, recognized, removed, serverid, userid, time, path FROM " + name +
                                    " WHERE (removed = 0 OR serverid = -2) AND userid = ? AND recognized = 1");
    shown.bind(1, userID);
    readAll(shown, true, kept);
    // The service is told songs, not entries: naming a song drops every
    // entry of it the user has. While he keeps a recognition of the song
    // (pushed, pulled or on its way), or a push of one of the song's rows
    // has no answer yet (removed or not: it may land after the delete), its
    // removal waits, and goes out with the removal of his last one. Another
    // account's rows are its own.
    std::set<std::string> songsKept;
    for (const auto& row : kept)
        if (row->tracks.size() == 1) songsKept.insert(row->tracks.front().md5);
    for (auto& row : rows) {
        if (row->tracks.size() != 1 || songsKept.contains(row->tracks.front().md5)) continue;
        removable.ids.push_back(row->historyID);
        removable.md5s.push_back(row->tracks.front().md5);
    }
    return removable;
}

std::vector<DBHistory2TrackItem> DBHistory2Item::parseTracksFromResult(const std::optional<std::string>& result) {
    std::vector<DBHistory2TrackItem> tracks;
    // A missing or empty answer gives no tracks without being parsed.
    if (!result || result->empty()) return tracks;
    const auto answer = platform::parseUntrustedJson(*result);
    // An answer that is not a non-empty JSON array names no songs.
    if (!answer.is_array() || answer.empty()) return tracks;
    for (const auto& song : answer) {
        // Elements that are not objects are skipped, so the count of tracks can be lower than the
        // array's length.
        if (!song.is_object()) continue;
        tracks.push_back({stringForKey(song, "image"), stringForKey(song, "name"), stringForKey(song, "artist_name"),
                          stringForKey(song, "album")});
    }
    return tracks;
}

bool DBHistory2Item::removeLocalFile() const {
    // Only a plain file name inside the documents directory is ever removed.
    const auto file = documentsFile(path);
    if (!file) return false;
    // The error_code overloads keep filesystem failures from throwing, so a missing file, a
    // directory or a refused removal all give false.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*file, ec)) return false;
    return std::filesystem::remove(*file, ec) && !ec;
}
