/*
 * Stores service messages and feedback replies in one table keyed by sortkey, with columns for
 * both kinds; a row's type says which extra columns it fills. Inserts go through insertNews, which
 * builds the statement from the kind's column list. Read and delete marks are flag updates through
 * setFlag, so a deleted message keeps its row and drops out only of reads that filter on del = 0.
 * Each queue call runs one inDatabase block, and the vector overload of markNewsDelete is for a
 * caller already inside one.
 */
#include "storage/DBNewsItem.h"

#include <SQLiteCpp/Statement.h>

#include "storage/DatabaseQueue.h"
#include "storage/SqlUtils.h"

namespace {

// extraColumns must name as many columns as extra holds values, in the same order, because one
// placeholder is appended per value. For a system message the SQL ends in "sys_time) VALUES (?, ?,
// ?, ?, 0, 0, ?, ?, ?)", and the three values bind to 5, 6 and 7; read and del always start at 0.
bool insertNews(DatabaseQueue& queue, const char* type, const std::string& sortkey, const std::string& title,
                const std::string& description, const char* extraColumns, const std::vector<std::string>& extra) {
    bool ok = false;
    queue.inDatabase([&](SQLite::Database& db) {
        // desc is an SQL keyword, so the column name is quoted here and in every statement that
        // uses it.
        std::string sql = std::string("INSERT INTO vlnews (sortkey, type, title, \"desc\", \"read\", del, ") +
                          extraColumns + ") VALUES (?, ?, ?, ?, 0, 0";
        for (std::size_t i = 0; i < extra.size(); ++i) sql += ", ?";
        sql += ")";
        SQLite::Statement stmt(db, sql);
        stmt.bind(1, sortkey);
        stmt.bind(2, type);
        stmt.bind(3, title);
        stmt.bind(4, description);
        int index = 5;
        for (const auto& value : extra) stmt.bind(index++, value);
        ok = SqlUtils::run(stmt);
    });
    return ok;
}

// sql must hold exactly one placeholder, which receives the sortkey.
bool setFlag(DatabaseQueue& queue, const char* sql, const std::string& sortkey) {
    bool ok = false;
    queue.inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, sql);
        stmt.bind(1, sortkey);
        ok = SqlUtils::run(stmt);
    });
    return ok;
}

}  // namespace

void DBNewsItem::createTable(SQLite::Database& db) {
    SqlUtils::execQuietly(db,
                          "CREATE TABLE IF NOT EXISTS vlnews (sortkey TEXT PRIMARY KEY, type TEXT, title TEXT, "
                          "\"desc\" TEXT, \"read\" BOOL, del BOOL, sys_type TEXT, sys_contents TEXT, sys_time TEXT, "
                          "fb_ask TEXT, fb_asktime TEXT, fb_reply TEXT, fb_replytime TEXT)");
}

bool DBNewsItem::addSystemMessage(const std::string& sortkey, const std::string& title,
                                  const std::string& description, const std::string& sysType,
                                  const std::string& sysContents, const std::string& sysTime, DatabaseQueue& queue) {
    return insertNews(queue, kTypeSystemMessage, sortkey, title, description, "sys_type, sys_contents, sys_time",
                      {sysType, sysContents, sysTime});
}

bool DBNewsItem::addFeedbackReply(const std::string& sortkey, const std::string& title,
                                  const std::string& description, const std::string& ask, const std::string& asktime,
                                  const std::string& reply, const std::string& replytime, DatabaseQueue& queue) {
    return insertNews(queue, kTypeFeedbackReply, sortkey, title, description,
                      "fb_ask, fb_asktime, fb_reply, fb_replytime", {ask, asktime, reply, replytime});
}

std::optional<std::string> DBNewsItem::getLatestSortkey(const std::string& type, DatabaseQueue& queue) {
    std::optional<std::string> latest;
    queue.inDatabase([&](SQLite::Database& db) {
        // sortkey is TEXT, so DESC orders by text comparison: "9" ranks above "10". With no row of
        // that type, latest stays nullopt.
        SQLite::Statement stmt(db, "SELECT sortkey FROM vlnews WHERE type = ? ORDER BY sortkey DESC LIMIT 1");
        stmt.bind(1, type);
        if (stmt.executeStep()) latest = SqlUtils::optionalText(stmt, "sortkey");
    });
    return latest;
}

bool DBNewsItem::hasUnreadNews(DatabaseQueue& queue) {
    bool unread = false;
    queue.inDatabase([&](SQLite::Database& db) {
        // An unread message that was deleted does not count, and LIMIT 1 stops at the first match.
        SQLite::Statement stmt(db, "SELECT 1 FROM vlnews WHERE \"read\" = 0 AND del = 0 LIMIT 1");
        unread = stmt.executeStep();
    });
    return unread;
}

std::vector<std::shared_ptr<DBNewsItem>> DBNewsItem::getAllVLNews(DatabaseQueue& queue) {
    std::vector<std::shared_ptr<DBNewsItem>> items;
    queue.inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "SELECT * FROM vlnews WHERE del = 0 ORDER BY sortkey DESC");
        while (stmt.executeStep()) {
            auto item = std::make_shared<DBNewsItem>();
            item->type = SqlUtils::text(stmt, "type");
            const bool system = item->type == kTypeSystemMessage;
            // type is read first, so a row of any other type is dropped before its other columns
            // are read; only the kind's own columns are filled, and the other kind's stay empty.
            if (!system && item->type != kTypeFeedbackReply) continue;
            item->sortkey = SqlUtils::text(stmt, "sortkey");
            item->title = SqlUtils::text(stmt, "title");
            item->desc = SqlUtils::text(stmt, "desc");
            item->read = SqlUtils::integer(stmt, "read") != 0;
            item->del = SqlUtils::integer(stmt, "del") != 0;
            if (system) {
                item->sysType = SqlUtils::text(stmt, "sys_type");
                item->sysContent = SqlUtils::text(stmt, "sys_contents");
                item->sysTime = SqlUtils::text(stmt, "sys_time");
            } else {
                item->fbAsk = SqlUtils::text(stmt, "fb_ask");
                item->fbAskTime = SqlUtils::text(stmt, "fb_asktime");
                item->fbReply = SqlUtils::text(stmt, "fb_reply");
                item->fbReplyTime = SqlUtils::text(stmt, "fb_replytime");
            }
            items.push_back(item);
        }
    });
    return items;
}

bool DBNewsItem::markNewsRead(const std::string& sortkey, DatabaseQueue& queue) {
    return setFlag(queue, "UPDATE vlnews SET \"read\" = 1 WHERE sortkey = ?", sortkey);
}

bool DBNewsItem::markNewsDelete(const std::string& sortkey, DatabaseQueue& queue) {
    // Deleting only sets del, so the sortkey stays taken and an insert of the same message is
    // refused.
    return setFlag(queue, "UPDATE vlnews SET del = 1 WHERE sortkey = ?", sortkey);
}

bool DBNewsItem::markNewsDelete(const std::vector<std::string>& sortkeys, SQLite::Database& db) {
    SQLite::Statement stmt(db, "UPDATE vlnews SET del = 1 WHERE sortkey = ?");
    bool every = true;
    for (const auto& sortkey : sortkeys) {
        stmt.tryReset();  // a refused row must not end the batch
        stmt.bind(1, sortkey);
        // run comes before && so that each update still runs after a failed one; an empty list
        // returns true.
        every = SqlUtils::run(stmt) && every;
    }
    return every;
}
