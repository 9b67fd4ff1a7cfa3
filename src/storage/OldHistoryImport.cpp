#include "storage/OldHistoryImport.h"

#include <cstdio>
#include <mutex>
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
#include "storage/OldHistoryImportMark.h"
#include "storage/OldGenerationFile.h"
#include "storage/SqlUtils.h"

namespace {

using Mark = OldHistoryImportMark;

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

// The one import of this data root (main thread): a start or a sign-in
// while it runs joins it instead of starting another.
std::weak_ptr<Chain>& currentChain() {
    static std::weak_ptr<Chain> chain;
    return chain;
}

// Whose rows the import writes: read by the steps on the queue's thread,
// set there from the mark and on the main thread by a sign-in.
class Owner {
public:
    explicit Owner(std::optional<std::string> uid) : uid_(std::move(uid)) {}
    std::optional<std::string> get() const {
        std::lock_guard guard(mutex_);
        return uid_;
    }
    void set(const std::optional<std::string>& uid) {
        std::lock_guard guard(mutex_);
        uid_ = uid;
    }
    // True when uid became the owner (there was none).
    bool adopt(const std::string& uid) {
        std::lock_guard guard(mutex_);
        if (uid_) return false;
        uid_ = uid;
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> uid_;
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

// The rows an earlier step stored leave the old file, when the mark is of
// this file's rows: its row is still there, unchanged (the step's removal
// was not committed), or gone with them. False when the mark's row is not
// there as the mark says: another file may be in the old one's place.
bool removeMarkedRows(SQLite::Database& old, const Mark& mark) {
    if (!mark.lastID) return true;
    SQLite::Statement row(old, std::string(kRowColumns) + " WHERE rowid = ?");
    row.bind(1, static_cast<std::int64_t>(*mark.lastID));
    if (!row.executeStep() || digestOf(row) != mark.digest) return false;
    SQLite::Statement remove(old, "DELETE FROM history WHERE rowid <= ?");
    remove.bind(1, static_cast<std::int64_t>(*mark.lastID));
    remove.exec();
    return true;
}

struct StepOutcome {
    std::size_t stored = 0;
    bool more = false;
    // The old file's last row id this step took: the chain's next step
    // takes only rows after it, so an import always ends, whatever the
    // old file does between steps. None for a step that took no old rows.
    std::optional<std::int64_t> lastID;
};

// Gives the owner's id to a step's worth of the rows stored before the owner
// was known (the ones a sign-in has not taken already). True when the mark
// had such rows, so this was the step's work.
bool stampUnowned(SQLite::Database& db, Mark& mark) {
    if (!mark.owner || !mark.unownedFrom || !mark.unownedTo) return false;
    SQLite::Statement last(db, std::string("SELECT max(rowid) FROM (SELECT rowid FROM ") + DBHistory2Item::kManualTable +
                                   " WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid LIMIT ?3)");
    last.bind(1, static_cast<std::int64_t>(*mark.unownedFrom));
    last.bind(2, static_cast<std::int64_t>(*mark.unownedTo));
    last.bind(3, OldHistoryImport::kRowsAStep);
    std::optional<std::int64_t> upTo;
    if (last.executeStep() && !last.getColumn(0).isNull()) upTo = last.getColumn(0).getInt64();
    if (upTo) {
        SQLite::Statement stamp(db, std::string("UPDATE ") + DBHistory2Item::kManualTable +
                                        " SET userid = ?1 WHERE rowid BETWEEN ?2 AND ?3 AND userid IS NULL"
                                        " AND removed = 0 AND serverid = 0");
        stamp.bind(1, *mark.owner);
        stamp.bind(2, static_cast<std::int64_t>(*mark.unownedFrom));
        stamp.bind(3, static_cast<std::int64_t>(*upTo));
        stamp.exec();
    }
    if (upTo && *upTo < *mark.unownedTo) {
        mark.unownedFrom = *upTo + 1;
    } else {
        mark.unownedFrom.reset();
        mark.unownedTo.reset();
    }
    return true;
}

// One step, inside the main database's transaction on its queue.
void step(SQLite::Database& db, bool& rollback, Owner& owner, std::optional<std::int64_t> after, StepOutcome& outcome) {
    auto access = OldGenerationFile::lockAccess();
    std::optional<Mark> mark;
    // Read once: a sign-in while this step runs gives its owner to the next
    // step, which then first gives it to the rows stored without one.
    std::optional<std::string> uid;
    try {
        mark = Mark::read(db);
        // The owner stored with the mark is the one the import began with:
        // no sign-in since then decides whose rows these are.
        if (mark && mark->owner) {
            uid = mark->owner;
            owner.set(uid);
        } else {
            uid = owner.get();
            if (mark) mark->owner = uid;
        }
        if (mark && stampUnowned(db, *mark)) {
            Mark::write(db, mark);
            outcome.more = true;
            return;
        }
    } catch (const SQLite::Exception& e) {
        std::fprintf(stderr, "previous-generation history import's mark unreadable: %s\n", e.what());
        rollback = true;
        outcome = {};
        return;
    }
    auto old = OldGenerationFile::openForImport();
    if (!old || !SqlUtils::tableExists(*old, "history")) return;
    std::optional<SQLite::Transaction> takenOut;
    try {
        if (sqlite3_db_readonly(old->getHandle(), "main") == 1)
            throw SQLite::Exception("the file cannot be written", SQLITE_READONLY);
        // Exclusive from the start, so no reader that comes during the step
        // can keep its commit from being made.
        takenOut.emplace(*old, SQLite::TransactionBehavior::EXCLUSIVE);
        // Within one run the mark's row is always there for the next step:
        // when it is not, the file is not the one the chain was reading, and
        // its rows are read from its start, so none before the place the
        // other file had reached is passed over (and then removed with the
        // next step's rows).
        if (mark && !removeMarkedRows(*old, *mark)) after.reset();
        SQLite::Statement rows(*old, std::string(kRowColumns) + (after ? " WHERE rowid > ?2" : "") +
                                         " ORDER BY rowid LIMIT ?1");
        rows.bind(1, OldHistoryImport::kRowsAStep);
        if (after) rows.bind(2, *after);
        SQLite::Statement insert(db, std::string("INSERT INTO ") + DBHistory2Item::kManualTable +
                                         " (time, path, result, recognized, removed, serverid, userid)"
                                         " VALUES (?, '', ?, 1, 0, 0, ?)");
        std::optional<std::int64_t> lastID;
        Mark next;
        next.owner = uid;
        if (mark) {
            next.unownedFrom = mark->unownedFrom;
            next.unownedTo = mark->unownedTo;
        }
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
            if (!uid) {
                // Kept so the owner's id reaches them once one signs in.
                const auto stored = db.getLastInsertRowid();
                if (!next.unownedFrom) next.unownedFrom = stored;
                next.unownedTo = stored;
            }
        }
        std::optional<Mark> last;
        if (lastID) {
            SQLite::Statement row(*old, std::string(kRowColumns) + " WHERE rowid = ?");
            row.bind(1, *lastID);
            if (!row.executeStep()) throw SQLite::Exception("the file's last row went", SQLITE_CORRUPT);
            next.lastID = lastID;
            next.digest = digestOf(row);
            last = next;
        }
        Mark::write(db, last);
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
    std::shared_ptr<Owner> owner;
    std::vector<std::function<void(std::size_t)>> dones;
    std::size_t stored = 0;
    std::optional<std::int64_t> after;
    bool finished = false;

    void next() {
        auto outcome = std::make_shared<StepOutcome>();
        DatabaseQueue::inTransactionAsync(
            queue,
            [owner = owner, after = after, outcome](SQLite::Database& db, bool& rollback) {
                step(db, rollback, *owner, after, *outcome);
            },
            [self = shared_from_this(), outcome](bool committed) {
                ++endedSteps();
                if (committed) {
                    self->stored += outcome->stored;
                    if (outcome->lastID) self->after = outcome->lastID;
                }
                // A chain another took over from (its queue was closed and
                // opened again) goes no further.
                const bool superseded = currentChain().lock() != self;
                if (committed && outcome->more && !superseded) return self->next();
                self->finish();
            });
    }
    // A sign-in while the import has no owner: every row it stores from now
    // on, and those it stored without one, are this account's. The owner is
    // kept with the mark at once, ahead of anything the sign-in hands the
    // queue after this, so a kill after the sign-in's own writes keeps it.
    void adopt(const std::string& uid) {
        if (!owner->adopt(uid)) return;
        DatabaseQueue::inTransactionAsync(
            queue, [uid](SQLite::Database& db, bool&) { OldHistoryImportMark::adopt(db, uid); }, nullptr);
    }
    void finish() {
        if (finished) return;
        finished = true;
        auto& chains = runningChains();
        std::erase_if(chains, [this](const auto& chain) { return chain.expired() || chain.lock().get() == this; });
        for (auto& done : dones)
            if (done) done(stored);
    }
};

}  // namespace

void OldHistoryImport::start(std::shared_ptr<DatabaseQueue> mainQueue, std::optional<std::string> uid,
                             std::function<void(std::size_t)> done) {
    if (auto running = currentChain().lock(); running && !running->finished && running->queue == mainQueue) {
        if (uid) running->adopt(*uid);
        running->dones.push_back(std::move(done));
        return;
    }
    auto chain = std::make_shared<Chain>();
    runningChains().push_back(chain);
    currentChain() = chain;
    chain->queue = std::move(mainQueue);
    chain->owner = std::make_shared<Owner>(std::move(uid));
    chain->dones.push_back(std::move(done));
    if (!OldGenerationFile::exists()) {
        // Nothing to import, the common case at every start: no step.
        platform::DispatchQueue::main()->async([chain] { chain->finish(); });
        return;
    }
    chain->next();
}

void OldHistoryImport::forgetForRelaunch() { currentChain().reset(); }

int OldHistoryImport::running() {
    auto& chains = runningChains();
    std::erase_if(chains, [](const auto& chain) { return chain.expired(); });
    return static_cast<int>(chains.size());
}

std::size_t OldHistoryImport::stepsEnded() { return endedSteps(); }
