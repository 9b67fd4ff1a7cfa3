/*
 * Finds the removed, service-known rows whose song the user no longer keeps in any row, reading
 * the table in bounded batches over several queue steps. A shared Look, held by both the step and
 * the completion callbacks, carries the position and sets between steps. Each step first reads
 * candidates and then, once they are all read, walks every row from the start. Each step reports
 * whether there is more to read, and removable() builds the answer from the two sets once the
 * steps are done.
 */
#include "storage/RemovableHistoryLook.h"

#include <set>
#include <utility>
#include <vector>

#include <SQLiteCpp/Statement.h>

#include "storage/DatabaseSteps.h"
#include "storage/SqlUtils.h"

namespace {

// What the steps keep between them; touched only by the step running.
struct Look {
    std::string table;
    std::string userID;
    int rowsAStep = RemovableHistoryLook::kRowsAStep;
    bool candidatesRead = false;
    std::int64_t position = 0;  // the last rowid read
    std::vector<std::pair<std::int64_t, std::string>> candidates;
    std::set<std::string> candidateSongs;
    std::set<std::string> songsKept;

    // The removed rows the service knows, by rowid, one share a step.
    bool readCandidates(SQLite::Database& db) {
        SQLite::Statement stmt(db, "SELECT id, result FROM " + table +
                                       " WHERE removed = 1 AND serverid != 0 AND userid = ? AND recognized = 1 "
                                       "AND id > ? ORDER BY id LIMIT ?");
        stmt.bind(1, userID);
        stmt.bind(2, position);
        stmt.bind(3, rowsAStep);
        int read = 0;
        while (stmt.executeStep()) {
            ++read;
            position = stmt.getColumn(0).getInt64();
            const auto tracks = DBHistory2Item::parseTracksFromResult(SqlUtils::optionalText(stmt, "result"));
            // A row whose answer does not hold exactly one song is skipped, but position has
            // already moved past it.
            if (tracks.size() != 1) continue;
            candidates.emplace_back(position, tracks.front().md5);
            candidateSongs.insert(tracks.front().md5);
        }
        // A full batch may have more rows behind it. A short batch ends the candidate phase and
        // resets position so the walk starts at the first row. With no candidates there is nothing
        // to walk.
        if (read == rowsAStep) return true;
        candidatesRead = true;
        position = 0;
        return !candidates.empty();
    }

    // Every row by rowid (the user's and others', so a step's work is its
    // share of rows whoever's they are); a shown row of the user's, or one
    // whose push has no answer yet, keeps its song.
    bool walkKept(SQLite::Database& db) {
        SQLite::Statement stmt(db, "SELECT id, result, recognized, removed, serverid, userid FROM " + table +
                                       " WHERE id > ? ORDER BY id LIMIT ?");
        stmt.bind(1, position);
        stmt.bind(2, rowsAStep);
        int read = 0;
        while (stmt.executeStep()) {
            ++read;
            position = stmt.getColumn(0).getInt64();
            // A row keeps its song when it is shown (removed 0) or its push has no answer yet
            // (serverid -2), it is recognized, and it belongs to this user. A NULL userid never
            // matches.
            const bool keeps = (stmt.getColumn(3).getInt64() == 0 || stmt.getColumn(4).getInt64() == -2) &&
                               stmt.getColumn(2).getInt64() == 1 && !stmt.getColumn(5).isNull() &&
                               stmt.getColumn(5).getString() == userID;
            if (!keeps) continue;
            const auto tracks = DBHistory2Item::parseTracksFromResult(SqlUtils::optionalText(stmt, "result"));
            // Only candidates' songs are recorded, so songsKept never holds more songs than the
            // candidates have.
            if (tracks.size() == 1 && candidateSongs.contains(tracks.front().md5)) songsKept.insert(tracks.front().md5);
        }
        return read == rowsAStep;
    }

    RemovableHistory removable() const {
        RemovableHistory out;
        // Example: candidates (5,"a") and (9,"b") with songsKept {"a"} give ids [9] and md5s
        // ["b"].
        for (const auto& [id, md5] : candidates) {
            if (songsKept.contains(md5)) continue;
            out.ids.push_back(id);
            out.md5s.push_back(md5);
        }
        return out;
    }
};

}  // namespace

void RemovableHistoryLook::run(const std::shared_ptr<DatabaseQueue>& queue, std::string_view table,
                               const std::string& userID, std::function<void(const RemovableHistory&)> then,
                               int rowsAStep) {
    auto look = std::make_shared<Look>();
    // A name that is not a history table gives an empty table name, so the name never reaches the
    // SQL text and the call answers empty at once.
    look->table = DBHistory2Item::isHistoryTable(table) ? std::string(table) : std::string();
    look->userID = userID;
    // Zero or a negative value falls back to kRowsAStep.
    look->rowsAStep = rowsAStep > 0 ? rowsAStep : kRowsAStep;
    if (look->table.empty()) {
        then(RemovableHistory{});
        return;
    }
    DatabaseSteps::run(
        queue,
        [look](SQLite::Database& db, bool&) {
            return look->candidatesRead ? look->walkKept(db) : look->readCandidates(db);
        },
        [look, then = std::move(then)](bool finished) { then(finished ? look->removable() : RemovableHistory{}); });
}
