#include "storage/DoubledHistoryRows.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/Statement.h>

#include "storage/DBHistory2Item.h"
#include "storage/DatabaseQueue.h"
#include "storage/SqlUtils.h"

namespace {

struct Row {
    std::int64_t id = 0;
    std::int64_t serverID = 0;
    std::int64_t removed = 0;
    std::string result;
    bool paired = false;
};

// The time as the pull matches it: a positive number by its value (the
// service may give back "1700000001.25" for "1700000001.250000"), any other
// text as it is.
std::string timeKey(const std::string& time) {
    const char* text = time.c_str();
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end != text && value > 0) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
        return std::string("n") + buffer;
    }
    return "t" + time;
}

// The one song a row's answer names; empty when it names none or several.
std::string onlySong(const std::string& result) {
    const auto tracks = DBHistory2Item::parseTracksFromResult(result);
    return tracks.size() == 1 ? tracks.front().md5 : std::string();
}

void mergeTable(SQLite::Database& db, const std::string& table) {
    // Rows by user and time; only a group with a row pushed from here and
    // an entry with the service's id can hold a pair.
    std::map<std::pair<std::string, std::string>, std::vector<Row>> groups;
    {
        SQLite::Statement stmt(db, "SELECT id, time, result, removed, serverid, userid FROM " + table +
                                       " WHERE recognized = 1 AND userid IS NOT NULL AND (serverid = -1 OR serverid > 0)"
                                       " ORDER BY id ASC");
        while (stmt.executeStep()) {
            Row row;
            row.id = SqlUtils::integer(stmt, "id");
            row.serverID = SqlUtils::integer(stmt, "serverid");
            row.removed = SqlUtils::integer(stmt, "removed");
            row.result = SqlUtils::text(stmt, "result");
            groups[{SqlUtils::text(stmt, "userid"), timeKey(SqlUtils::text(stmt, "time"))}].push_back(std::move(row));
        }
    }
    SQLite::Statement keep(db, "UPDATE " + table + " SET serverid = ?, removed = ? WHERE id = ?");
    SQLite::Statement drop(db, "DELETE FROM " + table + " WHERE id = ?");
    for (auto& [key, rows] : groups) {
        const bool mixed = std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.serverID == -1; }) &&
                           std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.serverID > 0; });
        if (!mixed) continue;
        std::vector<std::string> songs;
        for (const auto& row : rows) songs.push_back(onlySong(row.result));
        for (std::size_t local = 0; local < rows.size(); ++local) {
            if (rows[local].serverID != -1 || songs[local].empty()) continue;
            for (std::size_t pulled = 0; pulled < rows.size(); ++pulled) {
                if (rows[pulled].serverID <= 0 || rows[pulled].paired || songs[pulled] != songs[local]) continue;
                rows[pulled].paired = true;
                const auto& mine = rows[local];
                const auto& back = rows[pulled];
                const bool bothRemoved = mine.removed != 0 && back.removed != 0;
                keep.tryReset();
                keep.bind(1, back.serverID);
                keep.bind(2, bothRemoved ? std::max(mine.removed, back.removed) : std::int64_t(0));
                keep.bind(3, mine.id);
                keep.exec();
                drop.tryReset();
                drop.bind(1, back.id);
                drop.exec();
                break;
            }
        }
    }
}

}  // namespace

bool DoubledHistoryRows::mergeOnce(DatabaseQueue& queue) {
    return queue.inTransaction([](SQLite::Database& db, bool&) {
        if (SqlUtils::tableExists(db, kMarkTable)) return;
        for (const char* table : {DBHistory2Item::kManualTable, DBHistory2Item::kAutoTable})
            if (SqlUtils::tableExists(db, table)) mergeTable(db, table);
        db.exec(std::string("CREATE TABLE ") + kMarkTable + " (merged INTEGER)");
    });
}
