/*
 * Moves history rows' server ids from one push state to the next: 0 (never sent) to kAnswerUnknown
 * when a push starts, -2 back to 0 when it is undone, and 0 or -2 to -1 once pushed; answerUnknown
 * lists a user's rows left with kAnswerUnknown. Each change has two forms: one opens its own
 * transaction on the queue and rolls it all back on any refused row, the other runs inside a
 * transaction the caller already holds.
 */
#include "storage/HistoryPushMarks.h"

#include <SQLiteCpp/Statement.h>

#include "storage/DBHistory2Item.h"
#include "storage/DatabaseQueue.h"
#include "storage/SqlUtils.h"

namespace {

// Every row of ids whose server id is one of from moves to to; false when a
// row was refused (the caller rolls the whole answer back).
bool moveRows(std::string_view table, const std::vector<std::int64_t>& ids, const char* from, std::int64_t to,
              SQLite::Database& db) {
    // The table name is joined into the SQL text, so only the history tables are taken.
    if (!DBHistory2Item::isHistoryTable(table)) return false;
    // The serverid IN clause skips a row whose server id has moved on meanwhile, for example one a
    // pull already gave its id.
    SQLite::Statement stmt(db, "UPDATE " + std::string(table) + " SET serverid = ? WHERE id = ? AND serverid IN (" +
                                   from + ")");
    bool ok = true;
    for (auto id : ids) {
        // One statement serves every id: it is reset and bound again for each.
        stmt.tryReset();
        stmt.bind(1, to);
        stmt.bind(2, id);
        // A refused row does not stop the loop; the others are still tried and the result reports
        // the failure.
        if (!SqlUtils::run(stmt)) ok = false;
    }
    return ok;
}

bool moveRows(std::string_view table, const std::vector<std::int64_t>& ids, const char* from, std::int64_t to,
              DatabaseQueue& queue) {
    if (!DBHistory2Item::isHistoryTable(table)) return false;
    return queue.inTransaction([&](SQLite::Database& db, bool& rollback) {
        // Setting rollback undoes every row of the call, not just the refused one.
        if (!moveRows(table, ids, from, to, db)) rollback = true;
    });
}

constexpr const char* kNeverSent = "0";
constexpr const char* kSending = "-2";
// A row a pull gave its id while the push was on its way keeps it.
constexpr const char* kNotYetPushed = "0, -2";
constexpr std::int64_t kPushed = -1;

}  // namespace

bool HistoryPushMarks::markSending(std::string_view table, const std::vector<std::int64_t>& ids,
                                   DatabaseQueue& queue) {
    return moveRows(table, ids, kNeverSent, kAnswerUnknown, queue);
}

bool HistoryPushMarks::markUnsent(std::string_view table, const std::vector<std::int64_t>& ids, DatabaseQueue& queue) {
    return moveRows(table, ids, kSending, 0, queue);
}

bool HistoryPushMarks::markSending(std::string_view table, const std::vector<std::int64_t>& ids,
                                   SQLite::Database& db) {
    return moveRows(table, ids, kNeverSent, kAnswerUnknown, db);
}

bool HistoryPushMarks::markUnsent(std::string_view table, const std::vector<std::int64_t>& ids, SQLite::Database& db) {
    return moveRows(table, ids, kSending, 0, db);
}

bool HistoryPushMarks::markPushed(std::string_view table, const std::vector<std::int64_t>& ids, SQLite::Database& db) {
    return moveRows(table, ids, kNotYetPushed, kPushed, db);
}

std::vector<std::int64_t> HistoryPushMarks::answerUnknown(std::string_view table, const std::string& userID,
                                                          DatabaseQueue& queue) {
    std::vector<std::int64_t> ids;
    if (!DBHistory2Item::isHistoryTable(table)) return ids;
    // The read runs on the queue's thread; ids is filled before inDatabase returns.
    queue.inDatabase([&](SQLite::Database& db) { ids = answerUnknown(table, userID, db); });
    return ids;
}

std::vector<std::int64_t> HistoryPushMarks::answerUnknown(std::string_view table, const std::string& userID,
                                                          SQLite::Database& db) {
    std::vector<std::int64_t> ids;
    if (!DBHistory2Item::isHistoryTable(table)) return ids;
    SQLite::Statement stmt(db, "SELECT id FROM " + std::string(table) + " WHERE userid = ? AND serverid = ?");
    stmt.bind(1, userID);
    stmt.bind(2, kAnswerUnknown);
    while (stmt.executeStep()) ids.push_back(stmt.getColumn(0).getInt64());
    return ids;
}
