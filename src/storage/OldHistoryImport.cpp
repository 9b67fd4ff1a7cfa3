#include "storage/OldHistoryImport.h"

#include <cstdio>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Crypto.h"
#include "storage/DBHistory2Item.h"
#include "storage/DatabaseQueue.h"
#include "storage/LegacyTime.h"
#include "storage/OldGenerationFile.h"
#include "storage/SqlUtils.h"

namespace {

constexpr const char* kMarkTable = "oldgenerationmark";
constexpr const char* kMarkName = "history";

struct Chain;

std::size_t& endedSteps() {
    static std::size_t count = 0;
    return count;
}

// The imports started and not finished (main thread). A chain whose steps
// were dropped with the main queue (a test's loop that ended) is gone.
std::vector<std::weak_ptr<Chain>>& runningChains() {
    static std::vector<std::weak_ptr<Chain>> chains;
    return chains;
}

struct Mark {
    std::int64_t id = 0;
    std::string digest;
};

// What identifies one old row: its id and every value the import reads.
std::string digestOf(SQLite::Statement& row) {
    std::string all = std::to_string(row.getColumn(0).getInt64());
    for (int column = 1; column < 5; ++column) {
        all += '\x1f';
        all += row.getColumn(column).isNull() ? std::string("\x1e") : row.getColumn(column).getString();
    }
    return platform::sha256Hex(all);
}

constexpr const char* kRowColumns = "SELECT rowid, resultStr, date, datetime, searchtype FROM history";

std::optional<Mark> readMark(SQLite::Database& db) {
    SqlUtils::execQuietly(db, std::string("CREATE TABLE IF NOT EXISTS ") + kMarkTable +
                                  " (name TEXT PRIMARY KEY, lastid INTEGER, digest TEXT)");
    SQLite::Statement stmt(db, std::string("SELECT lastid, digest FROM ") + kMarkTable + " WHERE name = ?");
    stmt.bind(1, kMarkName);
    if (!stmt.executeStep()) return std::nullopt;
    return Mark{stmt.getColumn(0).getInt64(), stmt.getColumn(1).getString()};
}

void writeMark(SQLite::Database& db, const std::optional<Mark>& mark) {
    if (!mark) {
        SQLite::Statement clear(db, std::string("DELETE FROM ") + kMarkTable + " WHERE name = ?");
        clear.bind(1, kMarkName);
        clear.exec();
        return;
    }
    SQLite::Statement put(db, std::string("INSERT OR REPLACE INTO ") + kMarkTable +
                                  " (name, lastid, digest) VALUES (?, ?, ?)");
    put.bind(1, kMarkName);
    put.bind(2, static_cast<std::int64_t>(mark->id));
    put.bind(3, mark->digest);
    put.exec();
}

// The rows an earlier step stored leave the old file, when the mark is of
// this file's rows: its row is still there, unchanged (the step's removal
// was not committed), or gone with them.
void removeMarkedRows(SQLite::Database& old, const Mark& mark) {
    SQLite::Statement row(old, std::string(kRowColumns) + " WHERE rowid = ?");
    row.bind(1, static_cast<std::int64_t>(mark.id));
    if (!row.executeStep() || digestOf(row) != mark.digest) return;
    SQLite::Statement remove(old, "DELETE FROM history WHERE rowid <= ?");
    remove.bind(1, static_cast<std::int64_t>(mark.id));
    remove.exec();
}

struct StepOutcome {
    std::size_t stored = 0;
    bool more = false;
    // The old file's last row id this step took: the chain's next step
    // takes only rows after it, so an import always ends, whatever the
    // old file does between steps.
    std::optional<std::int64_t> lastID;
};

// One step, inside the main database's transaction on its queue.
void step(SQLite::Database& db, bool& rollback, const std::optional<std::string>& uid, std::optional<std::int64_t> after,
          StepOutcome& outcome) {
    auto access = OldGenerationFile::lockAccess();
    auto old = OldGenerationFile::openForImport();
    if (!old || !SqlUtils::tableExists(*old, "history")) return;
    std::optional<SQLite::Transaction> takenOut;
    try {
        if (sqlite3_db_readonly(old->getHandle(), "main") == 1)
            throw SQLite::Exception("the file cannot be written", SQLITE_READONLY);
        // Exclusive from the start, so no reader that comes during the step
        // can keep its commit from being made.
        takenOut.emplace(*old, SQLite::TransactionBehavior::EXCLUSIVE);
        auto mark = readMark(db);
        if (mark) removeMarkedRows(*old, *mark);
        SQLite::Statement rows(*old, std::string(kRowColumns) + (after ? " WHERE rowid > ?2" : "") +
                                         " ORDER BY rowid LIMIT ?1");
        rows.bind(1, OldHistoryImport::kRowsAStep);
        if (after) rows.bind(2, *after);
        SQLite::Statement insert(db, std::string("INSERT INTO ") + DBHistory2Item::kManualTable +
                                         " (time, path, result, recognized, removed, serverid, userid)"
                                         " VALUES (?, '', ?, 1, 0, 0, ?)");
        std::optional<std::int64_t> lastID;
        while (rows.executeStep()) {
            lastID = rows.getColumn(0).getInt64();
            const auto searchType = rows.getColumn(4);
            if (searchType.isNull() || searchType.getString() == OldGenerationFile::kUnrecognizedSearchType) continue;
            insert.reset();
            insert.bind(1, LegacyTime::secondsTextFromDate(rows.getColumn(2).getString(), rows.getColumn(3).getString()));
            insert.bind(2, rows.getColumn(1).getString());
            SqlUtils::bindText(insert, 3, uid);
            insert.exec();
            ++outcome.stored;
        }
        std::optional<Mark> last;
        if (lastID) {
            SQLite::Statement row(*old, std::string(kRowColumns) + " WHERE rowid = ?");
            row.bind(1, *lastID);
            if (!row.executeStep()) throw SQLite::Exception("the file's last row went", SQLITE_CORRUPT);
            last = Mark{*lastID, digestOf(row)};
        }
        writeMark(db, last);
        // Removes only what earlier steps stored and committed here.
        takenOut->commit();
        outcome.more = last.has_value();
        outcome.lastID = lastID;
    } catch (const SQLite::Exception& e) {
        // An old schema we cannot read, or a file that cannot give up its
        // rows now: they stay where they are, for a later start.
        std::fprintf(stderr, "previous-generation history kept in %s: %s\n", OldGenerationFile::kFileName, e.what());
        rollback = true;
        outcome = {};
        return;
    }
    if (!outcome.more) {
        takenOut.reset();
        old.reset();
        access.unlock();
        OldGenerationFile::removeIfConsumed();
    }
}

struct Chain : std::enable_shared_from_this<Chain> {
    std::shared_ptr<DatabaseQueue> queue;
    std::optional<std::string> uid;
    std::function<void(std::size_t)> done;
    std::size_t stored = 0;
    std::optional<std::int64_t> after;

    void next() {
        auto outcome = std::make_shared<StepOutcome>();
        DatabaseQueue::inTransactionAsync(
            queue,
            [uid = uid, after = after, outcome](SQLite::Database& db, bool& rollback) {
                step(db, rollback, uid, after, *outcome);
            },
            [self = shared_from_this(), outcome](bool committed) {
                ++endedSteps();
                if (committed) {
                    self->stored += outcome->stored;
                    self->after = outcome->lastID;
                }
                if (committed && outcome->more) return self->next();
                self->finish();
            });
    }
    void finish() {
        auto& chains = runningChains();
        std::erase_if(chains, [this](const auto& chain) { return chain.expired() || chain.lock().get() == this; });
        if (done) done(stored);
    }
};

}  // namespace

void OldHistoryImport::start(std::shared_ptr<DatabaseQueue> mainQueue, std::optional<std::string> uid,
                             std::function<void(std::size_t)> done) {
    auto chain = std::make_shared<Chain>();
    runningChains().push_back(chain);
    chain->queue = std::move(mainQueue);
    chain->uid = std::move(uid);
    chain->done = std::move(done);
    if (!OldGenerationFile::exists()) {
        // Nothing to import, the common case at every start: no step.
        platform::DispatchQueue::main()->async([chain] { chain->finish(); });
        return;
    }
    chain->next();
}

int OldHistoryImport::running() {
    auto& chains = runningChains();
    std::erase_if(chains, [](const auto& chain) { return chain.expired(); });
    return static_cast<int>(chains.size());
}

std::size_t OldHistoryImport::stepsEnded() { return endedSteps(); }
