/*
 * Reads and writes feed rows in the signed-in user's per-table SQLite store, through a
 * DatabaseQueue that runs each operation on the database. Every public method first checks the
 * table name with isFeedTable, because the name is spliced into SQL text and cannot be bound as a
 * parameter. saveItems binds each DBFeedItem field in the order of kInsertColumns.
 * getItemsFromTable rebuilds items by column name, so the two methods depend on the same column
 * names but not on the column order in the schema. feedSortTableName produces the per-category
 * names that isFeedTable accepts.
 */
#include "hall/DBFeedItemTable.h"

#include <algorithm>
#include <cctype>

#include <SQLiteCpp/Statement.h>

#include "storage/DatabaseQueue.h"
#include "storage/SocialDatabaseSchema.h"
#include "storage/SqlUtils.h"

namespace {

// Per-category tables are this prefix followed by the signed decimal category id, for example
// "feed_sort_42" or "feed_sort_-3".
constexpr const char* kSortPrefix = "feed_sort_";

// There are 28 columns and 28 placeholders. saveItems binds them by position, so a column added
// here needs its bind at the same place in the loop.
constexpr const char* kInsertColumns =
    " (feedid, ofeedid, ouid, ousername, oiconurl, posttime, timeline, content, totallistened, totalcollected, "
    "totalshared, totalcomments, collected, uid, username, iconurl, followed, musicid, musictitle, musicartist, "
    "musicartwork, commentid, commenttime, commentcontent, commentscore, commentuid, commentusername, "
    "commenticonurl) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Quoted, since a category id may carry a sign.
std::string quoted(const std::string& table) { return "\"" + table + "\""; }

}  // namespace

// Accepts the four fixed names, or the prefix followed by an optional minus sign and 1 to 10
// digits. "feed_sort_-12" passes. "feed_sort_", "feed_sort_-" and "feed_sort_1a" fail. This check
// is the only thing that keeps the name spliced into SQL limited to these shapes.
bool DBFeedItemTable::isFeedTable(std::string_view table) {
    if (table == kHall || table == kHot || table == kMine || table == kCollected) return true;
    if (table.substr(0, std::char_traits<char>::length(kSortPrefix)) != kSortPrefix) return false;
    auto number = table.substr(std::char_traits<char>::length(kSortPrefix));
    // Only one leading minus is stripped, so "feed_sort_--1" leaves "-1" and fails the digit test.
    if (!number.empty() && number.front() == '-') number.remove_prefix(1);
    // Ten digits is as many as the magnitude of any int32 has. The cast to unsigned char keeps
    // std::isdigit defined for bytes above 127.
    return !number.empty() && number.size() <= 10 &&
           std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A typeID of -5 gives "feed_sort_-5", which isFeedTable accepts, so category tables made here
// pass the checks below.
std::string DBFeedItemTable::feedSortTableName(std::int32_t typeID) { return kSortPrefix + std::to_string(typeID); }

bool DBFeedItemTable::createTable(const std::string& table, const std::shared_ptr<DatabaseQueue>& queue) {
    if (!queue || !isFeedTable(table)) return false;
    // Stays false if the queue never runs the block, so a database that could not be reached reads
    // as failure.
    bool ok = false;
    const auto sql = SocialDatabaseSchema::createFeedTableSql(table);
    queue->inDatabase([&](SQLite::Database& db) { ok = SqlUtils::execQuietly(db, sql); });
    return ok;
}

bool DBFeedItemTable::saveItems(const std::vector<std::shared_ptr<DBFeedItem>>& items, const std::string& table,
                                const std::shared_ptr<DatabaseQueue>& queue) {
    // An empty batch returns false before any transaction is opened.
    if (!queue || !isFeedTable(table) || items.empty()) return false;
    return queue->inTransaction([&](SQLite::Database& db, bool&) {
        // A failing insert throws, and the queue rolls the whole batch back.
        SQLite::Statement stmt(db, "insert into " + quoted(table) + kInsertColumns);
        // Null entries are skipped, and they do not cancel the rest of the batch.
        for (const auto& f : items) {
            if (!f) continue;
            // The statement is prepared once for the whole batch. tryReset clears the previous
            // row's step so it can be bound and run again.
            stmt.tryReset();
            // Binding runs in column order: texts 1–8, counters 9–12, collected 13, texts 14–16,
            // followed 17, texts 18–28.
            int i = 1;
            for (const auto* text : {&f->feedID, &f->originalFeedID, &f->originalUserID, &f->originalUserName,
                                     &f->originalIconUrl, &f->postTime, &f->timeline, &f->content})
                SqlUtils::bindText(stmt, i++, *text);
            for (auto count : {f->totalListened, f->totalCollected, f->totalShared, f->totalComments})
                stmt.bind(i++, count);
            // Flags are stored as 0 or 1. getItemsFromTable reads any nonzero value back as true.
            stmt.bind(i++, f->collected ? 1 : 0);
            for (const auto* text : {&f->userID, &f->userName, &f->iconUrl}) SqlUtils::bindText(stmt, i++, *text);
            stmt.bind(i++, f->followed ? 1 : 0);
            for (const auto* text : {&f->musicID, &f->musicTitle, &f->musicArtist, &f->musicArtwork, &f->commentID,
                                     &f->commentTime, &f->commentContent, &f->commentScore, &f->commentUserID,
                                     &f->commentUserName, &f->commentIconUrl})
                SqlUtils::bindText(stmt, i++, *text);
            // Each row is executed as it is bound. Any throw here leaves the batch to the queue's
            // rollback.
            stmt.exec();
        }
    });
}

bool DBFeedItemTable::clearItemsInTable(const std::string& table, const std::shared_ptr<DatabaseQueue>& queue) {
    if (!queue || !isFeedTable(table)) return false;
    // Deletes the rows but keeps the table, so saveItems can refill it without a createTable call.
    return queue->inDatabase([&](SQLite::Database& db) { db.exec("DELETE FROM " + quoted(table)); });
}

std::vector<std::shared_ptr<DBFeedItem>> DBFeedItemTable::getItemsFromTable(const std::string& table,
                                                                            std::int32_t count,
                                                                            const std::shared_ptr<DatabaseQueue>& queue) {
    std::vector<std::shared_ptr<DBFeedItem>> items;
    // An unknown table or a missing queue gives an empty vector, the same as an empty table.
    if (!queue || !isFeedTable(table)) return items;
    queue->inDatabase([&](SQLite::Database& db) {
        // A count of 1 or more adds a bound LIMIT. Zero or a negative count reads every row. With
        // no ORDER BY, SQLite decides the order of the rows.
        SQLite::Statement stmt(db, "SELECT * FROM " + quoted(table) + (count >= 1 ? " LIMIT ?" : ""));
        if (count >= 1) stmt.bind(1, count);
        while (stmt.executeStep()) {
            auto f = std::make_shared<DBFeedItem>();
            // Columns are fetched by name, so this stays correct if the schema reorders its
            // columns.
            f->feedID = SqlUtils::optionalText(stmt, "feedid");
            f->originalFeedID = SqlUtils::optionalText(stmt, "ofeedid");
            f->originalUserID = SqlUtils::optionalText(stmt, "ouid");
            f->originalUserName = SqlUtils::optionalText(stmt, "ousername");
            f->originalIconUrl = SqlUtils::optionalText(stmt, "oiconurl");
            f->postTime = SqlUtils::optionalText(stmt, "posttime");
            f->timeline = SqlUtils::optionalText(stmt, "timeline");
            f->content = SqlUtils::optionalText(stmt, "content");
            // Counters are read with getInt directly, while the two flags go through
            // SqlUtils::integer and compare against zero.
            f->totalListened = stmt.getColumn("totallistened").getInt();
            f->totalCollected = stmt.getColumn("totalcollected").getInt();
            f->totalShared = stmt.getColumn("totalshared").getInt();
            f->totalComments = stmt.getColumn("totalcomments").getInt();
            f->collected = SqlUtils::integer(stmt, "collected") != 0;
            f->userID = SqlUtils::optionalText(stmt, "uid");
            f->userName = SqlUtils::optionalText(stmt, "username");
            f->iconUrl = SqlUtils::optionalText(stmt, "iconurl");
            f->followed = SqlUtils::integer(stmt, "followed") != 0;
            f->musicID = SqlUtils::optionalText(stmt, "musicid");
            f->musicTitle = SqlUtils::optionalText(stmt, "musictitle");
            f->musicArtist = SqlUtils::optionalText(stmt, "musicartist");
            f->musicArtwork = SqlUtils::optionalText(stmt, "musicartwork");
            f->commentID = SqlUtils::optionalText(stmt, "commentid");
            f->commentTime = SqlUtils::optionalText(stmt, "commenttime");
            f->commentContent = SqlUtils::optionalText(stmt, "commentcontent");
            f->commentScore = SqlUtils::optionalText(stmt, "commentscore");
            f->commentUserID = SqlUtils::optionalText(stmt, "commentuid");
            f->commentUserName = SqlUtils::optionalText(stmt, "commentusername");
            f->commentIconUrl = SqlUtils::optionalText(stmt, "commenticonurl");
            items.push_back(f);
        }
    });
    return items;
}
