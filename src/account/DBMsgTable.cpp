/*
 * Keeps direct letters in the local SQLite table msg and turns the service's letter answer into
 * rows. parseMsgJSON builds items from an answer, and addMsgItem inserts them in one transaction,
 * counting the rows actually taken; a letter already stored keeps its row. getTimeLine gives the
 * newest stored post time up to a bound, and the other reads group or filter letters by objuid,
 * the other user of the conversation. Every query runs inside a DatabaseQueue call.
 */
#include "account/DBMsgTable.h"

#include <SQLiteCpp/Statement.h>

#include "common/DictionaryAccessors.h"
#include "storage/DatabaseQueue.h"
#include "storage/SqlUtils.h"

namespace {

// Text columns may be NULL and then read as empty optionals. The two flags are stored as integers,
// and any non-zero value reads as true.
std::shared_ptr<DBMsgItem> readRow(SQLite::Statement& stmt) {
    auto m = std::make_shared<DBMsgItem>();
    m->msgID = SqlUtils::optionalText(stmt, "msgid");
    m->objUserID = SqlUtils::optionalText(stmt, "objuid");
    m->sendByMe = SqlUtils::integer(stmt, "sendbyme") != 0;
    m->userName = SqlUtils::optionalText(stmt, "username");
    m->userIconUrl = SqlUtils::optionalText(stmt, "usericonurl");
    m->postTime = SqlUtils::optionalText(stmt, "posttime");
    m->content = SqlUtils::optionalText(stmt, "content");
    m->read = SqlUtils::integer(stmt, "read") != 0;
    return m;
}

// Binds at most one parameter, at index 1. The vector is filled by the block given to inDatabase
// and returned after that call.
std::vector<std::shared_ptr<DBMsgItem>> select(DatabaseQueue& queue, const char* sql,
                                               const std::optional<std::string>& bound = std::nullopt) {
    std::vector<std::shared_ptr<DBMsgItem>> letters;
    queue.inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, sql);
        if (bound) stmt.bind(1, *bound);
        while (stmt.executeStep()) letters.push_back(readRow(stmt));
    });
    return letters;
}

// True when the query yields at least one row; only the first step is taken.
bool exists(DatabaseQueue& queue, const char* sql, const std::optional<std::string>& bound = std::nullopt) {
    bool found = false;
    queue.inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, sql);
        if (bound) stmt.bind(1, *bound);
        found = stmt.executeStep();
    });
    return found;
}

// A letter is stored only when it names itself, the other user of its
// conversation and when it was written: a row without an id takes the key
// every later letter without one needs, a row without the other user is a
// conversation with nobody, and a time that is no time cannot be ordered.
// Its date is its own claim and keeps no letter out; what it may not do is
// move the timeline (getTimeLine).
bool isLetter(const nlohmann::json& element, const std::string& signedInUserID) {
    if (!element.is_object() || !hasIdentifierForKey(element, "mid") || !hasSecondsForKey(element, "time"))
        return false;
    const bool byMe = stringForKey(element, "uid") == signedInUserID;
    return hasIdentifierForKey(element, byMe ? "obj_uid" : "uid");
}

}  // namespace

// Returns the newest post time not after notAfter, as the stored text, or "0" when no row
// qualifies. With notAfter 1500000000, a letter dated 2000000000 is skipped, and the result is the
// newest earlier time.
std::string DBMsgTable::getTimeLine(DatabaseQueue& queue, double notAfter) {
    std::string timeline = "0";
    queue.inDatabase([&](SQLite::Database& db) {
        // Ordered as numbers: "9" sorts after "1400000000" as text and would
        // ask the service for every letter again.
        SQLite::Statement stmt(db,
                               "SELECT posttime FROM msg WHERE CAST(posttime AS REAL) <= ? "
                               "ORDER BY CAST(posttime AS REAL) DESC LIMIT 1");
        stmt.bind(1, notAfter);
        // A NULL post time leaves the default "0".
        if (stmt.executeStep() && !stmt.getColumn("posttime").isNull()) timeline = SqlUtils::text(stmt, "posttime");
    });
    return timeline;
}

// Only the first element of contents is read. Each of its values is one conversation with
// user_info and a message list, and entries missing either part are skipped. Every letter in a
// conversation gets that conversation's nickname and icon.
std::vector<std::shared_ptr<DBMsgItem>> DBMsgTable::parseMsgJSON(const nlohmann::json& answer, bool firstFetch,
                                                                 const std::string& signedInUserID) {
    std::vector<std::shared_ptr<DBMsgItem>> letters;
    if (!answer.is_object()) return letters;
    const auto contents = answer.find("contents");
    if (contents == answer.end() || !contents->is_array() || contents->empty() || !contents->front().is_object())
        return letters;
    for (const auto& [key, entry] : contents->front().items()) {
        (void)key;
        if (!entry.is_object()) continue;
        const auto userInfo = entry.find("user_info");
        const auto message = entry.find("message");
        if (userInfo == entry.end() || !userInfo->is_object() || message == entry.end() || !message->is_object())
            continue;
        const auto list = message->find("contents");
        if (list == message->end() || !list->is_array()) continue;
        const auto icon = stringForKey(entry, "icon_url");
        const auto nickname = nameForKey(*userInfo, "nickname");
        for (const auto& element : *list) {
            if (!isLetter(element, signedInUserID)) continue;
            auto m = std::make_shared<DBMsgItem>();
            m->msgID = stringForKey(element, "mid");
            m->userName = nickname;
            m->userIconUrl = icon;
            m->content = boundedStringForKey(element, "contents");
            m->postTime = stringForKey(element, "time");
            // Letters sent by the signed-in user are filed under the receiver and are always read.
            // Received letters are filed under the sender and are read only on the first fetch
            // when status is false: status 0 on the first fetch gives read, while status 1, or any
            // later fetch, gives unread.
            if (stringForKey(element, "uid") == signedInUserID) {
                m->sendByMe = true;
                m->objUserID = stringForKey(element, "obj_uid");
                m->read = true;
            } else {
                m->sendByMe = false;
                m->objUserID = stringForKey(element, "uid");
                m->read = firstFetch && !boolForKey(element, "status");
            }
            letters.push_back(m);
        }
    }
    return letters;
}

// Runs the batch in one transaction and reports 0 when the transaction does not commit, whatever
// the inner count was. An empty list opens no transaction.
int DBMsgTable::addMsgItem(const std::vector<std::shared_ptr<DBMsgItem>>& letters, DatabaseQueue& queue) {
    if (letters.empty()) return 0;
    int stored = 0;
    const bool committed =
        queue.inTransaction([&](SQLite::Database& db, bool&) { stored = addMsgItem(letters, db); });
    return committed ? stored : 0;
}

// Prepares the insert once and reuses it for each letter. Null entries are skipped, and the count
// includes only rows that SqlUtils::run reports as stored.
int DBMsgTable::addMsgItem(const std::vector<std::shared_ptr<DBMsgItem>>& letters, SQLite::Database& db) {
    if (letters.empty()) return 0;
    int stored = 0;
    SQLite::Statement stmt(db,
                           "INSERT INTO msg (msgid, objuid, sendbyme, username, usericonurl, posttime, content, "
                           "\"read\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto& m : letters) {
        if (!m) continue;
        stmt.tryReset();  // a refused row must not end the batch
        SqlUtils::bindText(stmt, 1, m->msgID);
        SqlUtils::bindText(stmt, 2, m->objUserID);
        stmt.bind(3, m->sendByMe ? 1 : 0);
        SqlUtils::bindText(stmt, 4, m->userName);
        SqlUtils::bindText(stmt, 5, m->userIconUrl);
        SqlUtils::bindText(stmt, 6, m->postTime);
        SqlUtils::bindText(stmt, 7, m->content);
        stmt.bind(8, m->read ? 1 : 0);
        if (SqlUtils::run(stmt)) ++stored;  // a letter already stored stays as it was
    }
    return stored;
}

// One row per other user, carrying that conversation's newest letter, with the newest conversation
// first.
std::vector<std::shared_ptr<DBMsgItem>> DBMsgTable::getAllMsgGroup(DatabaseQueue& queue) {
    // With max() SQLite takes the other columns from the row holding the maximum.
    return select(queue, "SELECT *, max(posttime) FROM msg GROUP BY objuid ORDER BY posttime DESC");
}

std::vector<std::shared_ptr<DBMsgItem>> DBMsgTable::getConversation(const std::string& objUserID,
                                                                    DatabaseQueue& queue) {
    // All letters exchanged with one other user, oldest first.
    return select(queue, "SELECT * FROM msg WHERE objuid = ? ORDER BY posttime ASC", objUserID);
}

bool DBMsgTable::hasLetters(DatabaseQueue& queue) { return exists(queue, "SELECT 1 FROM msg LIMIT 1"); }

bool DBMsgTable::hasNewMsg(DatabaseQueue& queue) {
    return exists(queue, "SELECT 1 FROM msg WHERE \"read\" = 0 LIMIT 1");
}

bool DBMsgTable::hasNewMsg(const std::string& objUserID, DatabaseQueue& queue) {
    return exists(queue, "SELECT 1 FROM msg WHERE \"read\" = 0 AND objuid = ? LIMIT 1", objUserID);
}

// Marks every letter of one conversation as read, sent ones included. The result is whatever
// inDatabase returns.
bool DBMsgTable::markAllAsRead(const std::string& objUserID, DatabaseQueue& queue) {
    return queue.inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "UPDATE msg SET \"read\" = 1 WHERE objuid = ?");
        stmt.bind(1, objUserID);
        stmt.exec();
    });
}

// Deletes every stored letter whose other user matches any given item, all in one transaction. The
// result is true only when the transaction commits and every delete succeeded.
bool DBMsgTable::removeMsgsByObjUserID(const std::vector<std::shared_ptr<DBMsgItem>>& letters,
                                       DatabaseQueue& queue) {
    bool every = true;
    const bool committed = queue.inTransaction([&](SQLite::Database& db, bool&) {
        SQLite::Statement stmt(db, "DELETE FROM msg WHERE objuid = ?");
        for (const auto& m : letters) {
            if (!m) continue;
            stmt.tryReset();  // a refused row must not end the batch
            SqlUtils::bindText(stmt, 1, m->objUserID);
            // run is evaluated before every, so a failed delete does not skip the deletes that
            // follow it.
            every = SqlUtils::run(stmt) && every;
        }
    });
    return committed && every;
}
