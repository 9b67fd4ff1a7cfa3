#include "storage/HistoryPushMarks.h"

#include <SQLiteCpp/Statement.h>

#include "storage/DBHistory2Item.h"
#include "storage/DatabaseQueue.h"
#include "storage/SqlUtils.h"

namespace {

bool moveRows(std::string_view table, const std::vector<std::int64_t>& ids, std::int64_t from, std::int64_t to,
              DatabaseQueue& queue) {
    if (!DBHistory2Item::isHistoryTable(table)) return false;
    return queue.inTransaction([&](SQLite::Database& db, bool& rollback) {
        SQLite::Statement stmt(db, "UPDATE " + std::string(table) + " SET serverid = ? WHERE id = ? AND serverid = ?");
        for (auto id : ids) {
            stmt.tryReset();
            stmt.bind(1, to);
            stmt.bind(2, id);
            stmt.bind(3, from);
            if (!SqlUtils::run(stmt)) rollback = true;
        }
    });
}

}  // namespace

bool HistoryPushMarks::markSending(std::string_view table, const std::vector<std::int64_t>& ids,
                                   DatabaseQueue& queue) {
    return moveRows(table, ids, 0, kAnswerUnknown, queue);
}

bool HistoryPushMarks::markUnsent(std::string_view table, const std::vector<std::int64_t>& ids, DatabaseQueue& queue) {
    return moveRows(table, ids, kAnswerUnknown, 0, queue);
}

std::vector<std::int64_t> HistoryPushMarks::answerUnknown(std::string_view table, const std::string& userID,
                                                          DatabaseQueue& queue) {
    std::vector<std::int64_t> ids;
    if (!DBHistory2Item::isHistoryTable(table)) return ids;
    queue.inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "SELECT id FROM " + std::string(table) + " WHERE userid = ? AND serverid = ?");
        stmt.bind(1, userID);
        stmt.bind(2, kAnswerUnknown);
        while (stmt.executeStep()) ids.push_back(stmt.getColumn(0).getInt64());
    });
    return ids;
}
