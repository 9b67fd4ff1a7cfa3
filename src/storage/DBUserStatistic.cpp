#include "storage/DBUserStatistic.h"

#include <cmath>
#include <cstdio>

#include <SQLiteCpp/Statement.h>

#include "platform/foundation/RunLoop.h"
#include "storage/DatabaseQueue.h"
#include "storage/SqlUtils.h"

void DBUserStatistic::createTable(SQLite::Database& db) {
    SqlUtils::execQuietly(db,
                          "CREATE TABLE IF NOT EXISTS userstatistic (sid INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "uuid TEXT, uid TEXT, param TEXT, method TEXT, time TEXT)");
}

bool DBUserStatistic::addUserStatistic(const std::string& method, const std::optional<std::string>& param,
                                       const std::string& uuid, const std::optional<std::string>& uid,
                                       const std::shared_ptr<DatabaseQueue>& queue) {
    if (!queue || !queue->isOpen()) return false;
    const double now = platform::RunLoop::main().clock()->secondsSince1970();
    char time[32];
    std::snprintf(time, sizeof time, "%llu", static_cast<unsigned long long>(now > 0 ? std::floor(now) : 0));
    // Nothing on the screen waits for a usage event: a tap (play, next, a
    // song opened) hands its row over and goes on, however long the write
    // and its sync to the disk take. The queue is serial, so a later read
    // or upload of the events sees it.
    DatabaseQueue::inTransactionAsync(
        queue,
        [method, param, uuid, uid, time = std::string(time)](SQLite::Database& db, bool& rollback) {
            SQLite::Statement stmt(db,
                                   "INSERT INTO userstatistic (uuid, uid, param, method, time) VALUES (?, ?, ?, ?, ?)");
            stmt.bind(1, uuid);
            stmt.bind(2, uid.value_or("0"));
            stmt.bind(3, param.value_or(""));
            stmt.bind(4, method);
            stmt.bind(5, time);
            rollback = !SqlUtils::run(stmt);
        },
        nullptr);
    return true;
}

std::vector<std::shared_ptr<DBUserStatistic>> DBUserStatistic::getUserStatistic(DatabaseQueue& queue) {
    std::vector<std::shared_ptr<DBUserStatistic>> events;
    queue.inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "SELECT * FROM userstatistic");
        while (stmt.executeStep()) {
            auto e = std::make_shared<DBUserStatistic>();
            e->sid = SqlUtils::integer(stmt, "sid");
            e->uuid = SqlUtils::text(stmt, "uuid");
            e->uid = SqlUtils::text(stmt, "uid");
            e->param = SqlUtils::text(stmt, "param");
            e->method = SqlUtils::text(stmt, "method");
            e->time = SqlUtils::text(stmt, "time");
            events.push_back(e);
        }
    });
    return events;
}

bool DBUserStatistic::removeUserStatistic(const std::vector<std::shared_ptr<DBUserStatistic>>& events,
                                          DatabaseQueue& queue) {
    return queue.inTransaction([&](SQLite::Database& db, bool&) {
        SQLite::Statement stmt(db, "DELETE FROM userstatistic WHERE sid = ?");
        for (const auto& e : events) {
            if (!e) continue;
            stmt.tryReset();  // a refused row must not end the batch
            stmt.bind(1, e->sid);
            SqlUtils::run(stmt);
        }
    });
}
