#pragma once

#include <SQLiteCpp/Database.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/DBMsgItem.h"

class DatabaseQueue;

// The statements of the per-user table "msg" (private letters), and the
// reading of the service's letter list into DBMsgItem records.
class DBMsgTable {
public:
    // posttime of the newest letter dated no later than notAfter, or "0" when
    // none is. The next poll asks for the letters after it, so a letter that
    // claims a time still to come must not be it: notAfter is the service's
    // own clock as far as this machine's allows (every letter the service
    // really holds was written by then).
    static std::string getTimeLine(DatabaseQueue& queue, double notAfter);
    // The letters of the service's list answer; stores nothing. firstFetch is
    // true exactly when the request was sent with the timeline "0". Elements
    // without a letter id, the other user's id or a time in seconds are
    // skipped; the others are kept whatever time they claim. A letter's text
    // is cut at kLongestRecordText.
    static std::vector<std::shared_ptr<DBMsgItem>> parseMsgJSON(const nlohmann::json& answer, bool firstFetch,
                                                                const std::string& signedInUserID);
    // One transaction; a letter already stored keeps its row. Returns how
    // many letters were stored that were not before (0 when the transaction
    // failed).
    static int addMsgItem(const std::vector<std::shared_ptr<DBMsgItem>>& letters, DatabaseQueue& queue);
    // The same inside a block of the queue (a poll's answer, handed over
    // without the main thread waiting); counts the letters it stored.
    static int addMsgItem(const std::vector<std::shared_ptr<DBMsgItem>>& letters, SQLite::Database& db);
    // The newest letter of each conversation, newest conversation first.
    static std::vector<std::shared_ptr<DBMsgItem>> getAllMsgGroup(DatabaseQueue& queue);
    // Every letter with that user, oldest first.
    static std::vector<std::shared_ptr<DBMsgItem>> getConversation(const std::string& objUserID,
                                                                   DatabaseQueue& queue);
    static bool hasLetters(DatabaseQueue& queue);
    static bool hasNewMsg(DatabaseQueue& queue);
    static bool hasNewMsg(const std::string& objUserID, DatabaseQueue& queue);
    static bool markAllAsRead(const std::string& objUserID, DatabaseQueue& queue);
    // Deletes whole conversations, one per given letter's objUserID; false
    // when any of them was refused (the others still go).
    static bool removeMsgsByObjUserID(const std::vector<std::shared_ptr<DBMsgItem>>& letters, DatabaseQueue& queue);
};
