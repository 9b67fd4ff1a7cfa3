/*
 * Reads and writes the saved signed-in user as one row of the main database's table "user",
 * running each statement as a block on the main database queue. latest returns the row that sorts
 * last by time, save inserts or replaces one row, and nowText makes the time text that ordering
 * relies on. That text is fixed-width and zero-padded, so text order follows time order within one
 * time zone.
 */
#include "services/UserTable.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include <SQLiteCpp/Statement.h>

#include "platform/foundation/RunLoop.h"
#include "storage/DatabaseQueue.h"
#include "storage/SqlUtils.h"
#include "storage/VelmoDatabase.h"

namespace {

// A negative stored count becomes 0 so it fits the unsigned profile field.
std::uint32_t counter(SQLite::Statement& stmt, const char* column) {
    auto value = SqlUtils::integer(stmt, column);
    return value < 0 ? 0 : static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<UserTable::Row> UserTable::latest() {
    std::optional<Row> found;
    VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "SELECT * FROM user ORDER BY time DESC LIMIT 1");
        // An empty table leaves found empty, and the caller then restores nobody.
        if (!stmt.executeStep()) return;
        Row row;
        row.uid = SqlUtils::text(stmt, "uid");
        row.token = SqlUtils::text(stmt, "token");
        row.profile.userName = SqlUtils::text(stmt, "nickname");
        row.profile.desc = SqlUtils::text(stmt, "desc");
        row.profile.sex = SqlUtils::text(stmt, "sex");
        row.profile.tag = SqlUtils::text(stmt, "type");
        row.profile.iconUrl = SqlUtils::text(stmt, "icon");
        row.profile.phototime = SqlUtils::text(stmt, "phototime");
        row.profile.loginType = SqlUtils::text(stmt, "logintype");
        row.profile.fanCount = counter(stmt, "fancnt");
        row.profile.followCount = counter(stmt, "followcnt");
        row.profile.collectCount = counter(stmt, "collectcnt");
        row.profile.taskCount = counter(stmt, "taskcnt");
        row.profile.shareCount = counter(stmt, "sharecnt");
        found = std::move(row);
    });
    return found;
}

bool UserTable::save(const Row& row) {
    bool saved = false;
    VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db,
                               "INSERT OR REPLACE INTO user (uid, token, nickname, \"desc\", sex, type, icon, time, "
                               "phototime, logintype, fancnt, followcnt, collectcnt, taskcnt, sharecnt) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Placeholders are numbered from 1. The ten texts and then the five counts must follow the
        // column order above, fifteen in all.
        int i = 1;
        const UserProfile& p = row.profile;
        for (const std::string* text : {&row.uid, &row.token, &p.userName, &p.desc, &p.sex, &p.tag, &p.iconUrl,
                                        &row.time, &p.phototime, &p.loginType})
            stmt.bind(i++, *text);
        for (std::uint32_t value : {p.fanCount, p.followCount, p.collectCount, p.taskCount, p.shareCount})
            stmt.bind(i++, static_cast<std::int64_t>(value));
        saved = SqlUtils::run(stmt);
    });
    return saved;
}

bool UserTable::removeAll() {
    return VelmoDatabase::queue()->inDatabase([](SQLite::Database& db) { db.exec("DELETE FROM user"); });
}

std::string UserTable::nowText() {
    double now = platform::RunLoop::main().clock()->secondsSince1970();
    double whole = std::floor(now);
    // Example: now 100.9996 gives whole 100 and millis lround(999.6) = 1000, which carries into
    // whole 101 and millis 0, so ".1000" is never printed.
    auto millis = static_cast<int>(std::lround((now - whole) * 1000.0));
    if (millis >= 1000) {
        whole += 1;
        millis -= 1000;
    }
    std::time_t seconds = static_cast<std::time_t>(whole);
    std::tm local{};
    // Local time is used, and the text carries no zone.
    localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    return text;
}
