/*
 * Runs a push's marking and an answer's moves as a chain of short steps through
 * DatabaseSteps::run, where each step's lambda returns true while work remains and false when
 * done. markPush keeps one shared PushMarking across its steps: it first sweeps the user's "sent,
 * answer unknown" rows back to never sent when asked, then reads never-sent rows a share at a
 * time, marks them sending and collects them for the request. move slices a fixed id list into
 * shares and applies markPushed or markUnsent to each. A refused step sets rollback and ends the
 * chain.
 */
#include "storage/HistoryPushSteps.h"

#include <algorithm>

#include <SQLiteCpp/Statement.h>

#include "storage/DBHistory2Item.h"
#include "storage/DatabaseSteps.h"
#include "storage/HistoryPushMarks.h"

namespace {

// What the push's marking keeps between its steps; touched only by the
// step running, then by done.
struct PushMarking {
    std::string table;
    std::string userID;
    int rowsAStep = HistoryPushSteps::kRowsAStep;
    bool settling = false;
    bool marking = true;
    std::int64_t position = 0;  // the last rowid read
    HistoryPushSteps::Marked marked;

    // The user's rows still "sent, answer unknown" back to never sent.
    bool settle(SQLite::Database& db, bool& rollback) {
        SQLite::Statement stmt(db, "SELECT id FROM " + table +
                                       " WHERE userid = ? AND serverid = ? AND id > ? ORDER BY id LIMIT ?");
        stmt.bind(1, userID);
        stmt.bind(2, HistoryPushMarks::kAnswerUnknown);
        stmt.bind(3, position);
        stmt.bind(4, rowsAStep);
        std::vector<std::int64_t> ids;
        while (stmt.executeStep()) ids.push_back(stmt.getColumn(0).getInt64());
        // The cursor moves to the last id read, so the next step's "id > ?" carries on after it;
        // markUnsent has moved those rows out of the query's reach anyway.
        if (!ids.empty()) position = ids.back();
        if (!HistoryPushMarks::markUnsent(table, ids, db)) {
            rollback = true;
            return false;
        }
        // A full share means more rows may wait. With 500 a step, 500 ids found asks for another
        // settle step, while 120 ends settling, resets the cursor for mark's own reading and lets
        // marking decide whether a mark step follows.
        if (int(ids.size()) == rowsAStep) return true;
        settling = false;
        position = 0;
        return marking;
    }

    // A share of the rows never sent, marked before they go.
    bool mark(SQLite::Database& db, bool& rollback) {
        std::int64_t last = position;
        const auto rows = DBHistory2Item::getPushableHistoryFromTable(table, userID, position, rowsAStep, last, db);
        std::vector<std::int64_t> ids;
        for (const auto& row : rows) ids.push_back(row->historyID);
        if (!ids.empty() && !HistoryPushMarks::markSending(table, ids, db)) {
            rollback = true;
            return false;
        }
        // Rows join marked only after their markSending succeeded, so after a refused step marked
        // holds just the rows of committed earlier steps.
        for (const auto& row : rows) {
            marked.ids.push_back(row->historyID);
            marked.entries.push_back({row->tracks.front().md5, row->time});
        }
        // getPushableHistoryFromTable moves last past the rows it read; when it stays where it
        // was, reading has ended.
        const bool more = last != position;
        position = last;
        return more;
    }
};

}  // namespace

void HistoryPushSteps::markPush(const std::shared_ptr<DatabaseQueue>& queue, std::string_view table,
                                const std::string& userID, bool settled, bool andMark,
                                std::function<void(bool marked, const Marked& rows)> done, int rowsAStep) {
    auto marking = std::make_shared<PushMarking>();
    marking->table = std::string(table);
    marking->userID = userID;
    marking->settling = settled;
    marking->marking = andMark;
    // A zero or negative share falls back to kRowsAStep.
    marking->rowsAStep = rowsAStep > 0 ? rowsAStep : kRowsAStep;
    DatabaseSteps::run(
        queue,
        [marking](SQLite::Database& db, bool& rollback) {
            // The table name is joined into SQL text, so every step checks it and ends the chain
            // with a rollback for any name that is not a history table.
            if (!DBHistory2Item::isHistoryTable(marking->table)) {
                rollback = true;
                return false;
            }
            if (marking->settling) return marking->settle(db, rollback);
            // With settling done and marking off, this returns false and the chain ends with
            // nothing marked.
            return marking->marking && marking->mark(db, rollback);
        },
        [marking, done = std::move(done)](bool finished) { done(finished, marking->marked); });
}

void HistoryPushSteps::move(const std::shared_ptr<DatabaseQueue>& queue, std::string_view table,
                            std::vector<std::int64_t> ids, Move to, std::function<void(bool moved)> done,
                            int rowsAStep) {
    struct Moving {
        std::string table;
        std::vector<std::int64_t> ids;
        std::size_t next = 0;
    };
    auto moving = std::make_shared<Moving>(Moving{std::string(table), std::move(ids), 0});
    const std::size_t share = rowsAStep > 0 ? std::size_t(rowsAStep) : std::size_t(kRowsAStep);
    DatabaseSteps::run(
        queue,
        [moving, to, share](SQLite::Database& db, bool& rollback) {
            // With 1200 ids and a share of 500, the steps cover 0–500, 500–1000 and 1000–1200, and
            // only the last returns false; an empty list gives one step over no ids.
            const auto end = std::min(moving->ids.size(), moving->next + share);
            const std::vector<std::int64_t> ids(moving->ids.begin() + std::ptrdiff_t(moving->next),
                                                moving->ids.begin() + std::ptrdiff_t(end));
            const bool moved = to == Move::Pushed ? HistoryPushMarks::markPushed(moving->table, ids, db)
                                                  : HistoryPushMarks::markUnsent(moving->table, ids, db);
            if (!moved) {
                rollback = true;
                return false;
            }
            moving->next = end;
            return moving->next < moving->ids.size();
        },
        std::move(done));
}
