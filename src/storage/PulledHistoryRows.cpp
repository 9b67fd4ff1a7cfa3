#include "storage/PulledHistoryRows.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include "storage/DBHistory2Item.h"
#include "storage/SqlUtils.h"

namespace {

std::string tableName(std::string_view table) {
    return DBHistory2Item::isHistoryTable(table) ? std::string(table) : std::string();
}

struct Candidate {
    int rank = 0;  // pushed, sent with its answer lost, never sent; then holding another of the service's ids
    std::int64_t id = 0;
    std::string result;
};

constexpr int kHoldsAnID = 3;
int rankOf(std::int64_t serverID) { return serverID == -1 ? 0 : serverID == -2 ? 1 : serverID == 0 ? 2 : kHoldsAnID; }

void collect(SQLite::Statement& stmt, std::vector<Candidate>& out) {
    while (stmt.executeStep())
        out.push_back({rankOf(SqlUtils::integer(stmt, "serverid")), SqlUtils::integer(stmt, "id"),
                       SqlUtils::text(stmt, "result")});
}

}  // namespace

std::string PulledHistoryRows::answerFor(const std::string& md5, const std::string& title, const std::string& artist) {
    const nlohmann::json answer = nlohmann::json::array(
        {{{"md5sum", md5}, {"image", md5}, {"name", title}, {"artist_name", artist}, {"album", ""}}});
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void PulledHistoryRows::createIndexes(SQLite::Database& db) {
    for (const std::string table : {DBHistory2Item::kManualTable, DBHistory2Item::kAutoTable}) {
        // A row by its service id, the user's highest id, and a pushed row by
        // its time as sent; the same by the time's value, which a service
        // that keeps it as a number gives back in another form.
        SqlUtils::execQuietly(db, "CREATE INDEX IF NOT EXISTS " + table + "_by_user_server_time ON " + table +
                                      " (userid, serverid, time)");
        SqlUtils::execQuietly(db, "CREATE INDEX IF NOT EXISTS " + table + "_by_user_server_seconds ON " + table +
                                      " (userid, serverid, CAST(time AS REAL))");
        // Any row of the user by its time, whatever its state: an entry the
        // service lists twice finds the row the first listing gave its id.
        SqlUtils::execQuietly(db, "CREATE INDEX IF NOT EXISTS " + table + "_by_user_time ON " + table +
                                      " (userid, time)");
        SqlUtils::execQuietly(db, "CREATE INDEX IF NOT EXISTS " + table + "_by_user_seconds ON " + table +
                                      " (userid, CAST(time AS REAL))");
    }
}

std::optional<PulledHistoryRows::HeldRow> PulledHistoryRows::rowHeldAs(SQLite::Database& db, std::string_view table,
                                                           const std::string& time, const std::string& md5,
                                                           const std::optional<std::string>& uid) {
    const auto name = tableName(table);
    if (name.empty()) return std::nullopt;
    const std::string ofUser = " WHERE userid IS ?1 AND recognized = 1 AND ";
    std::vector<Candidate> candidates;
    {
        SQLite::Statement stmt(db, "SELECT id, serverid, result FROM " + name + ofUser + "time = ?2");
        SqlUtils::bindText(stmt, 1, uid);
        stmt.bind(2, time);
        collect(stmt, candidates);
    }
    double seconds = 0;
    {
        SQLite::Statement value(db, "SELECT CAST(? AS REAL)");
        value.bind(1, time);
        if (value.executeStep()) seconds = value.getColumn(0).getDouble();
    }
    if (seconds > 0) {
        SQLite::Statement stmt(db,
                               "SELECT id, serverid, result FROM " + name + ofUser + "CAST(time AS REAL) = ?2");
        SqlUtils::bindText(stmt, 1, uid);
        stmt.bind(2, seconds);
        collect(stmt, candidates);
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return std::tie(a.rank, a.id) < std::tie(b.rank, b.id); });
    for (const auto& candidate : candidates) {
        auto tracks = DBHistory2Item::parseTracksFromResult(candidate.result);
        if (tracks.size() == 1 && tracks.front().md5 == md5) return HeldRow{candidate.id, candidate.rank != kHoldsAnID};
    }
    return std::nullopt;
}

bool PulledHistoryRows::store(SQLite::Database& db, std::string_view table, const std::string& time,
                              std::int64_t serverID, const std::string& md5, const std::string& result,
                              const std::optional<std::string>& uid) {
    const auto name = tableName(table);
    if (name.empty()) return false;
    {
        SQLite::Statement held(db, "SELECT id, removed FROM " + name + " WHERE userid IS ? AND serverid = ? LIMIT 1");
        SqlUtils::bindText(held, 1, uid);
        held.bind(2, serverID);
        if (held.executeStep()) {
            if (held.getColumn(1).getInt() != 2) return true;
            SQLite::Statement owed(db, "UPDATE " + name + " SET removed = 1 WHERE id = ?");
            owed.bind(1, held.getColumn(0).getInt64());
            return SqlUtils::run(owed);
        }
    }
    if (auto row = rowHeldAs(db, table, time, md5, uid)) {
        // The recognition held here: it takes the service's id when it has
        // none yet; a removal confirmed while the service still lists it
        // (a push that landed after the delete) is owed again.
        SQLite::Statement stmt(db, "UPDATE " + name +
                                       " SET serverid = CASE WHEN ?1 THEN ?2 ELSE serverid END,"
                                       " removed = CASE WHEN removed = 2 THEN 1 ELSE removed END WHERE id = ?3");
        stmt.bind(1, row->withoutServiceID ? 1 : 0);
        stmt.bind(2, serverID);
        stmt.bind(3, row->id);
        return SqlUtils::run(stmt);
    }
    SQLite::Statement stmt(db, "INSERT INTO " + name +
                                   " (time, path, result, recognized, removed, serverid, userid) "
                                   "VALUES (?, '', ?, 1, 0, ?, ?)");
    stmt.bind(1, time);
    stmt.bind(2, result);
    stmt.bind(3, serverID);
    SqlUtils::bindText(stmt, 4, uid);
    return SqlUtils::run(stmt);
}
