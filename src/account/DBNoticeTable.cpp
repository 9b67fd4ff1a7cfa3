/*
 * Runs the notice table's reads and writes on a per-user database queue. A notice id is first
 * stored as a pending row (pulled = 0) with blank fields. getTop10PenddingNoticeIDs hands the
 * lowest pending ids back for fetching, and markNoticePulled then fills those rows and sets them
 * pulled and unread. Only pulled rows are listed, counted as unread or marked read. The batch
 * writers reset their statement for each row so that one refused row does not stop the rest, and
 * each queue overload wraps its database overload in one transaction.
 */
#include "account/DBNoticeTable.h"

#include <SQLiteCpp/Statement.h>

#include "storage/DatabaseQueue.h"
#include "storage/SqlUtils.h"

// Every pulled row becomes a new DBNoticeItem; pending rows, whose fields are still blank, never
// appear here.
std::vector<std::shared_ptr<DBNoticeItem>> DBNoticeTable::loadAllPulledNotices(DatabaseQueue& queue) {
    std::vector<std::shared_ptr<DBNoticeItem>> notices;
    queue.inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "SELECT * FROM notice WHERE pulled = 1 ORDER BY posttime DESC");
        while (stmt.executeStep()) {
            auto n = std::make_shared<DBNoticeItem>();
            n->noticeID = stmt.getColumn("noticeid").getInt64();
            n->postTime = SqlUtils::optionalText(stmt, "posttime");
            n->userID = SqlUtils::optionalText(stmt, "userid");
            n->userName = SqlUtils::optionalText(stmt, "username");
            n->iconUrl = SqlUtils::optionalText(stmt, "iconurl");
            n->noticeType = stmt.getColumn("noticetype").getInt();
            n->dataID1 = SqlUtils::optionalText(stmt, "dataid1");
            n->dataID2 = SqlUtils::optionalText(stmt, "dataid2");
            n->dataID3 = SqlUtils::optionalText(stmt, "dataid3");
            n->musicID = SqlUtils::optionalText(stmt, "musicid");
            n->content1 = SqlUtils::optionalText(stmt, "content1");
            n->content2 = SqlUtils::optionalText(stmt, "content2");
            n->pulled = SqlUtils::integer(stmt, "pulled") != 0;
            n->read = SqlUtils::integer(stmt, "read") != 0;
            notices.push_back(n);
        }
    });
    return notices;
}

std::optional<std::string> DBNoticeTable::getTop10PenddingNoticeIDs(DatabaseQueue& queue) {
    std::optional<std::string> ids;
    queue.inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "SELECT noticeid FROM notice WHERE pulled = 0 ORDER BY noticeid ASC LIMIT 10");
        std::string joined;
        while (stmt.executeStep()) {
            if (!joined.empty()) joined += ",";
            joined += std::to_string(SqlUtils::integer(stmt, "noticeid"));
        }
        // joined stays empty when no row is pending, so the result is then no value rather than an
        // empty string.
        if (!joined.empty()) ids = joined;
    });
    return ids;
}

bool DBNoticeTable::addNoticeID(const std::vector<std::int64_t>& ids, DatabaseQueue& queue) {
    // The result is only whether the transaction committed: the database overload does not look at
    // each insert's result, so refused ids do not make it false.
    return queue.inTransaction([&](SQLite::Database& db, bool&) { addNoticeID(ids, db); });
}

void DBNoticeTable::addNoticeID(const std::vector<std::int64_t>& ids, SQLite::Database& db) {
    // A pending row has every text field blank, type 0, and pulled and read both 0; it becomes
    // visible only once markNoticePulled fills it.
    SQLite::Statement stmt(db,
                           "INSERT INTO notice (noticeid, posttime, userid, username, iconurl, noticetype, dataid1, "
                           "dataid2, dataid3, musicid, content1, content2, pulled, \"read\") "
                           "VALUES (?, '', '', '', '', 0, '', '', '', '', '', '', 0, 0)");
    for (auto id : ids) {
        stmt.tryReset();  // a refused row must not end the batch
        stmt.bind(1, id);
        SqlUtils::run(stmt);  // an id already stored keeps its row
    }
}

int DBNoticeTable::markNoticePulled(const std::vector<std::shared_ptr<DBNoticeItem>>& notices,
                                    DatabaseQueue& queue) {
    int changed = 0;
    // changed is set inside the block before anyone knows whether the commit succeeds; a failed
    // commit rolls the rows back, so its count must not be reported.
    const bool committed =
        queue.inTransaction([&](SQLite::Database& db, bool&) { changed = markNoticePulled(notices, db); });
    return committed ? changed : 0;
}

int DBNoticeTable::markNoticePulled(const std::vector<std::shared_ptr<DBNoticeItem>>& notices, SQLite::Database& db) {
    int changed = 0;
    SQLite::Statement stmt(db,
                           "UPDATE notice SET posttime = ?, userid = ?, username = ?, iconurl = ?, noticetype = ?, "
                           "dataid1 = ?, dataid2 = ?, dataid3 = ?, musicid = ?, content1 = ?, content2 = ?, "
                           "pulled = 1, \"read\" = 0 WHERE noticeid = ?");
    for (const auto& n : notices) {
        // Null entries are skipped and add nothing to the count.
        if (!n) continue;
        stmt.tryReset();  // a refused row must not end the batch
        SqlUtils::bindText(stmt, 1, n->postTime);
        SqlUtils::bindText(stmt, 2, n->userID);
        SqlUtils::bindText(stmt, 3, n->userName);
        SqlUtils::bindText(stmt, 4, n->iconUrl);
        stmt.bind(5, n->noticeType);
        SqlUtils::bindText(stmt, 6, n->dataID1);
        SqlUtils::bindText(stmt, 7, n->dataID2);
        SqlUtils::bindText(stmt, 8, n->dataID3);
        SqlUtils::bindText(stmt, 9, n->musicID);
        SqlUtils::bindText(stmt, 10, n->content1);
        SqlUtils::bindText(stmt, 11, n->content2);
        stmt.bind(12, n->noticeID);
        // getChanges counts the rows this UPDATE touched. An id with no stored row matches nothing
        // and adds 0, so three notices, one of them never added as pending, give 2.
        if (SqlUtils::run(stmt)) changed += db.getChanges();
    }
    return changed;
}

bool DBNoticeTable::removeNotices(const std::vector<std::shared_ptr<DBNoticeItem>>& notices, DatabaseQueue& queue) {
    bool every = true;
    const bool committed = queue.inTransaction([&](SQLite::Database& db, bool&) {
        SQLite::Statement stmt(db, "DELETE FROM notice WHERE noticeid = ?");
        for (const auto& n : notices) {
            if (!n) continue;
            stmt.tryReset();  // a refused row must not end the batch
            stmt.bind(1, n->noticeID);
            // run is written first so that it still executes after an earlier failure; with every
            // first, the short-circuit would skip the remaining deletes.
            every = SqlUtils::run(stmt) && every;
        }
    });
    return committed && every;
}

namespace {

// Shared by the waiting and the non-waiting versions, so both mark exactly the same rows: pulled
// ones that are unread.
constexpr const char* kMarkAllRead = "UPDATE notice SET \"read\" = 1 WHERE \"read\" = 0 AND pulled = 1";

}  // namespace

bool DBNoticeTable::markAllNoticeRead(DatabaseQueue& queue) {
    // A single UPDATE, so no explicit transaction is opened; the result is whatever the queue
    // reports for the block.
    return queue.inDatabase([](SQLite::Database& db) { db.exec(kMarkAllRead); });
}

void DBNoticeTable::markAllNoticeReadWithoutWaiting(const std::shared_ptr<DatabaseQueue>& queue) {
    // Returns at once, and the outcome of the transaction is never reported to the caller.
    DatabaseQueue::inTransactionAsync(
        queue, [](SQLite::Database& db, bool&) { db.exec(kMarkAllRead); }, nullptr);
}

// The same marking, limited to one noticetype (the followers list passes its follow type here).
bool DBNoticeTable::markNoticeRead(DatabaseQueue& queue, std::int32_t type) {
    return queue.inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "UPDATE notice SET \"read\" = 1 WHERE \"read\" = 0 AND pulled = 1 AND noticetype = ?");
        stmt.bind(1, type);
        stmt.exec();
    });
}

bool DBNoticeTable::hasUnreadNotice(DatabaseQueue& queue) {
    bool unread = false;
    queue.inDatabase([&](SQLite::Database& db) {
        // LIMIT 1 stops at the first match; one step that returns a row is enough to answer true.
        SQLite::Statement stmt(db, "SELECT 1 FROM notice WHERE \"read\" = 0 AND pulled = 1 LIMIT 1");
        unread = stmt.executeStep();
    });
    return unread;
}
