#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "platform/foundation/Object.h"

class DatabaseQueue;

// One usage event waiting for upload (table "userstatistic").
struct DBUserStatistic : platform::Object {
    std::int64_t sid = 0;
    std::string uuid;    // device identifier
    std::string uid;     // signed-in user, "0" when nobody
    std::string param;   // the song's md5sum, or empty
    std::string method;  // the event code as decimal text
    std::string time;    // whole seconds since 1970

    static void createTable(SQLite::Database& db);
    // Hands the event's row to the queue without waiting for its write
    // (the main thread never waits on a write it does not show); false when
    // the queue is unavailable. Blocks handed to the queue later see the row.
    static bool addUserStatistic(const std::string& method, const std::optional<std::string>& param,
                                 const std::string& uuid, const std::optional<std::string>& uid,
                                 const std::shared_ptr<DatabaseQueue>& queue);
    static std::vector<std::shared_ptr<DBUserStatistic>> getUserStatistic(DatabaseQueue& queue);
    static bool removeUserStatistic(const std::vector<std::shared_ptr<DBUserStatistic>>& events,
                                    DatabaseQueue& queue);
};
