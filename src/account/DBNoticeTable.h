#pragma once

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/DBNoticeItem.h"

class DatabaseQueue;

// The statements of the per-user table "notice", the store of DBNoticeItem.
// Each operation runs synchronously on the per-user database queue it is given.
class DBNoticeTable {
public:
    // Fetched notices, newest first.
    static std::vector<std::shared_ptr<DBNoticeItem>> loadAllPulledNotices(DatabaseQueue& queue);
    // Up to ten pending ids, lowest first, joined by "," ("3,7,12"); nothing when none is pending.
    static std::optional<std::string> getTop10PenddingNoticeIDs(DatabaseQueue& queue);
    // One pending row per id not yet stored, in one transaction.
    static bool addNoticeID(const std::vector<std::int64_t>& ids, DatabaseQueue& queue);
    // The same inside a block of the queue (handed over without waiting).
    static void addNoticeID(const std::vector<std::int64_t>& ids, SQLite::Database& db);
    // Stores fetched contents; each row becomes fetched and unread.
    // The number of rows it filled: 0 when the write failed (the file full,
    // read-only or locked), so a caller never takes the notices as stored.
    static int markNoticePulled(const std::vector<std::shared_ptr<DBNoticeItem>>& notices, DatabaseQueue& queue);
    // The same inside a block of the queue (an answer's rows, handed over
    // without waiting).
    static int markNoticePulled(const std::vector<std::shared_ptr<DBNoticeItem>>& notices, SQLite::Database& db);
    // false when any of them was refused (the others still go).
    static bool removeNotices(const std::vector<std::shared_ptr<DBNoticeItem>>& notices, DatabaseQueue& queue);
    static bool markAllNoticeRead(DatabaseQueue& queue);
    // The same, handed to the queue without waiting: what is handed over
    // after it sees it (a heavy user's thousands of notices are marked
    // without holding the window).
    static void markAllNoticeReadWithoutWaiting(const std::shared_ptr<DatabaseQueue>& queue);
    static bool markNoticeRead(DatabaseQueue& queue, std::int32_t type);
    static bool hasUnreadNotice(DatabaseQueue& queue);
};
