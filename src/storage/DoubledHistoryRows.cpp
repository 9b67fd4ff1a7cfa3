#include "storage/DoubledHistoryRows.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/Statement.h>

#include "platform/dispatch/DispatchQueue.h"
#include "storage/DBHistory2Item.h"
#include "storage/DatabaseQueue.h"
#include "storage/SqlUtils.h"

namespace {

struct Row {
    std::int64_t id = 0;
    std::int64_t serverID = 0;
    std::string result;
};

// Rows of one user at one time in one table, among them a row pushed from
// here and an entry with the service's id.
struct Group {
    std::string table;
    std::vector<Row> rows;
};

struct Pair {
    std::string table;
    std::int64_t local = 0;
    std::int64_t pulled = 0;
    std::int64_t serverID = 0;
};

// A worker on its way: a start meanwhile (the same file opened again) leaves
// the merge to it.
std::atomic<bool> merging{false};

// Pairs written per transaction: the database queue is shared with the
// main thread, which must not wait long for it.
constexpr std::size_t kPairsPerBatch = 50;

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

// The groups of the table that may hold a pair, without their answers.
void readGroups(SQLite::Database& db, const std::string& table, std::vector<Group>& out) {
    std::map<std::pair<std::string, std::string>, std::vector<Row>> byUserAndTime;
    SQLite::Statement stmt(db, "SELECT id, time, serverid, userid FROM " + table +
                                   " WHERE recognized = 1 AND userid IS NOT NULL AND (serverid = -1 OR serverid > 0)"
                                   " ORDER BY id ASC");
    while (stmt.executeStep()) {
        Row row{SqlUtils::integer(stmt, "id"), SqlUtils::integer(stmt, "serverid"), {}};
        byUserAndTime[{SqlUtils::text(stmt, "userid"), timeKey(SqlUtils::text(stmt, "time"))}].push_back(
            std::move(row));
    }
    for (auto& [key, rows] : byUserAndTime) {
        const bool mixed = std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.serverID == -1; }) &&
                           std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.serverID > 0; });
        if (mixed) out.push_back({table, std::move(rows)});
    }
}

// The answers of the groups' rows, as they stand now.
void readAnswers(SQLite::Database& db, std::vector<Group>& groups) {
    for (auto& group : groups) {
        SQLite::Statement stmt(db, "SELECT result FROM " + group.table + " WHERE id = ?");
        for (auto& row : group.rows) {
            stmt.tryReset();
            stmt.bind(1, row.id);
            if (stmt.executeStep()) row.result = SqlUtils::text(stmt, "result");
        }
    }
}

// Each row pushed from here with the first entry of its song not taken yet.
std::vector<Pair> pairsOf(const std::vector<Group>& groups) {
    std::vector<Pair> pairs;
    for (const auto& group : groups) {
        std::vector<std::string> songs;
        for (const auto& row : group.rows) songs.push_back(onlySong(row.result));
        std::vector<bool> taken(group.rows.size(), false);
        for (std::size_t local = 0; local < group.rows.size(); ++local) {
            if (group.rows[local].serverID != -1 || songs[local].empty()) continue;
            for (std::size_t pulled = 0; pulled < group.rows.size(); ++pulled) {
                if (group.rows[pulled].serverID <= 0 || taken[pulled] || songs[pulled] != songs[local]) continue;
                taken[pulled] = true;
                pairs.push_back({group.table, group.rows[local].id, group.rows[pulled].id,
                                 group.rows[pulled].serverID});
                break;
            }
        }
    }
    return pairs;
}

// Merges one pair as the rows stand now: a pair changed since it was read
// (the row given an id, the entry gone) is left as it is.
void mergePair(SQLite::Database& db, const Pair& pair) {
    SQLite::Statement keep(
        db, "UPDATE " + pair.table +
                " SET serverid = ?1, removed = (SELECT CASE WHEN mine.removed != 0 AND back.removed != 0"
                " THEN max(mine.removed, back.removed) ELSE 0 END FROM " + pair.table + " AS mine, " + pair.table +
                " AS back WHERE mine.id = ?2 AND back.id = ?3)"
                " WHERE id = ?2 AND serverid = -1 AND EXISTS (SELECT 1 FROM " + pair.table +
                " WHERE id = ?3 AND serverid = ?1)");
    keep.bind(1, pair.serverID);
    keep.bind(2, pair.local);
    keep.bind(3, pair.pulled);
    if (keep.exec() != 1) return;
    SQLite::Statement drop(db, "DELETE FROM " + pair.table + " WHERE id = ? AND serverid = ?");
    drop.bind(1, pair.pulled);
    drop.bind(2, pair.serverID);
    drop.exec();
}

void mark(DatabaseQueue& queue) {
    queue.inDatabase([](SQLite::Database& db) {
        SqlUtils::execQuietly(db, std::string("CREATE TABLE IF NOT EXISTS ") + DoubledHistoryRows::kMarkTable +
                                      " (merged INTEGER)");
    });
}

}  // namespace

void DoubledHistoryRows::mergeOnce(DatabaseQueue& queue) {
    bool merged = false;
    std::vector<Group> groups;
    const bool read = queue.inDatabase([&](SQLite::Database& db) {
        merged = SqlUtils::tableExists(db, kMarkTable);
        if (merged) return;
        for (const char* table : {DBHistory2Item::kManualTable, DBHistory2Item::kAutoTable})
            if (SqlUtils::tableExists(db, table)) readGroups(db, table, groups);
    });
    if (!read || merged) return;
    if (groups.empty()) {
        mark(queue);
        return;
    }
    if (merging.exchange(true)) return;
    // Reading and parsing the answers and writing the pairs is left to a
    // worker: the first start after the upgrade opens the database on the
    // main thread.
    auto shared = DatabaseQueue::open(queue.path());
    platform::DispatchQueue::global()->async([shared, groups = std::move(groups)]() mutable {
        shared->inDatabase([&](SQLite::Database& db) { readAnswers(db, groups); });
        const auto pairs = pairsOf(groups);
        bool written = true;
        for (std::size_t start = 0; start < pairs.size(); start += kPairsPerBatch) {
            const auto end = std::min(pairs.size(), start + kPairsPerBatch);
            written = shared->inTransaction([&](SQLite::Database& db, bool&) {
                for (auto i = start; i < end; ++i) mergePair(db, pairs[i]);
            }) && written;
        }
        // A refused write leaves the file unmarked: the next start goes on.
        if (written) mark(*shared);
        merging = false;
    });
}

bool DoubledHistoryRows::isMerging() { return merging.load(); }
