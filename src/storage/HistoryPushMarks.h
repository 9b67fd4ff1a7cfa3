#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <SQLiteCpp/Database.h>

class DatabaseQueue;

// The marks a history row carries while its push is on its way. A row is
// marked "sent, answer unknown" (server id -2) before its push goes out: an
// answer lost on the way (the network, a time-out, the program ending) may
// follow a push the service stored, so such a row is never pushed again
// blindly. A look-up read up to the newest entry says which of them arrived
// (they take the service's id); the rest go back to "never sent". The row
// states and their moves are written in DBHistory2Item.h.
struct HistoryPushMarks {
    static constexpr std::int64_t kAnswerUnknown = -2;

    // Rows never sent become "sent, answer unknown"; false when refused.
    static bool markSending(std::string_view table, const std::vector<std::int64_t>& ids, DatabaseQueue& queue);
    // Rows still "sent, answer unknown" go back to "never sent": the service
    // refused them, or a look-up read up to the newest entry did not list them.
    static bool markUnsent(std::string_view table, const std::vector<std::int64_t>& ids, DatabaseQueue& queue);
    // The same inside a block of the queue, where one answer's marks are
    // one transaction handed over without waiting; false when a row was
    // refused (the block rolls back).
    static bool markSending(std::string_view table, const std::vector<std::int64_t>& ids, SQLite::Database& db);
    static bool markUnsent(std::string_view table, const std::vector<std::int64_t>& ids, SQLite::Database& db);
    // The service accepted the push: rows never sent or "sent, answer
    // unknown" become pushed (-1); a row a pull gave its id meanwhile keeps it.
    static bool markPushed(std::string_view table, const std::vector<std::int64_t>& ids, SQLite::Database& db);
    // The user's rows whose push's answer was lost.
    static std::vector<std::int64_t> answerUnknown(std::string_view table, const std::string& userID,
                                                   DatabaseQueue& queue);
    static std::vector<std::int64_t> answerUnknown(std::string_view table, const std::string& userID,
                                                   SQLite::Database& db);
};
