#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <thread>
#include <string>

#include <SQLiteCpp/Statement.h>

#include "platform/foundation/RunLoop.h"
#include "standin/HistorySyncService.h"
#include "storage/DBHistory2Item.h"
#include "storage/DatabaseQueue.h"
#include "storage/RemovableHistoryLook.h"
#include "storage/VLSyncTest.h"
#include "support/ExcusedLongWaits.h"

namespace {

using Op = VLSyncUtils::Operation;
using standin::HistorySyncService;

// The sync looks for the removals it owes at every start and after every
// answer. Which removals may go is decided over every shown row of the user
// (a song still kept holds its removal back), so that look is read and
// parsed on the database's queue, never while the main thread waits: a
// heavy user's history held the window for it. Only whether anything is
// owed at all, a look at the few rows removed here, is the main thread's.
class OwedRemovalLookTest : public synctest::VLSyncTest {
protected:
    // The rows of a heavy history: shown recognitions pushed from here (the
    // service knows them), one song each, in one transaction.
    void shownRows(int n) {
        testsupport::ExcusedLongWaits setUp("the test's own rows, as a previous run left them");
        ASSERT_TRUE(VelmoDatabase::queue()->inTransaction([n](SQLite::Database& db, bool&) {
            SQLite::Statement insert(db,
                                     "INSERT INTO history2m (time, path, result, recognized, removed, serverid, userid) "
                                     "VALUES (?, '', ?, 1, 0, -1, 'u42')");
            for (int i = 0; i < n; ++i) {
                insert.reset();
                insert.bind(1, std::to_string(1'500'000'000 + i) + ".000000");
                insert.bind(2, oneSong("shown" + std::to_string(i)));
                insert.exec();
            }
        }));
    }
    // A row removed here whose removal the service has not confirmed.
    void removedRow(const std::string& song, std::int64_t serverID) {
        ASSERT_TRUE(VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
            SQLite::Statement insert(db,
                                     "INSERT INTO history2m (time, path, result, recognized, removed, serverid, userid) "
                                     "VALUES ('1400000000.000000', '', ?, 1, 1, ?, 'u42')");
            insert.bind(1, oneSong(song));
            insert.bind(2, serverID);
            insert.exec();
        }));
    }
    long long mostSteps() { return VelmoDatabase::queue()->mainThreadMostSteps(); }
    // Until the list's removal and push have both ended, no pull runs, and
    // every block handed to the database before has run, with nothing
    // started meanwhile: an answer starts the next operation of the list.
    void untilQuiet() {
        const auto quiet = [] {
            return !VLSyncUtils::isInFlight(Op::DeleteManual) && !VLSyncUtils::isInFlight(Op::PushManual) &&
                   !VLSyncUtils::isPulling();
        };
        for (int round = 0; round < 100; ++round) {
            ASSERT_TRUE(pumpUntil(quiet));
            bool drained = false;
            DatabaseQueue::inTransactionAsync(
                VelmoDatabase::queue(), [](SQLite::Database&, bool&) {}, [&drained](bool) { drained = true; });
            ASSERT_TRUE(pumpUntil([&] { return drained; }));
            if (quiet()) return;
        }
        FAIL() << "the list's operations never came to rest";
    }
    // The look cut into steps of rowsAStep rows; betweenSteps runs on the
    // main thread once the first step has handed over the next.
    RemovableHistory inSteps(int rowsAStep, std::function<void()> betweenSteps = {}) {
        std::optional<RemovableHistory> found;
        RemovableHistoryLook::run(
            VelmoDatabase::queue(), kManual, "u42", [&](const RemovableHistory& r) { found = r; }, rowsAStep);
        int looks = 0;
        EXPECT_TRUE(pumpUntil([&] {
            if (betweenSteps && ++looks > 1) std::exchange(betweenSteps, {})();
            return found.has_value();
        }));
        return found.value_or(RemovableHistory{});
    }
};

// A heavy history with a removal owed: the sync's start sends the delete
// (or holds it back while the song is kept), and no wait of the main thread
// on the database grows with the rows. Reading the 20,000 rows takes some
// hundreds of thousands of SQLite's steps; the look at the removed rows a
// few dozen.
TEST_F(OwedRemovalLookTest, AHeavyHistorysOwedRemovalIsWorkedOutOffTheMainThread) {
    constexpr int kShown = 20'000;
    constexpr long long kMostStepsOfAScreenlessWait = 5'000;
    shownRows(kShown);
    struct Case {
        const char* what;
        std::string removedSong;
        std::size_t deletes;
    };
    for (const auto& c : {Case{"a song no longer kept", "gone", 1u}, Case{"a song still kept", "shown7", 0u}}) {
        SCOPED_TRACE(c.what);
        resetServerPath(HistorySyncService::kDeletePath);
        removedRow(c.removedSong, 0);
        ASSERT_TRUE(VelmoDatabase::queue()->inDatabase([](SQLite::Database& db) {
            db.exec("UPDATE history2m SET serverid = 900000 + id WHERE removed = 1 AND serverid = 0");
        }));
        VelmoDatabase::queue()->resetMainThreadMostSteps();
        platform::RunLoop::main().resetLongestStep();
        VLSyncUtils::sendWhatIsOwed();
        waitUntilIdle(Op::DeleteManual);
        waitUntilIdle(Op::PushManual);
        settle();
        EXPECT_EQ(server.requestCount(HistorySyncService::kDeletePath), c.deletes);
        EXPECT_LT(mostSteps(), kMostStepsOfAScreenlessWait)
            << "the main thread waited for a read over every shown row";
        std::printf("[ measure ] %d shown rows, %s: longest main-thread step %.1f ms, its largest database wait "
                    "%lld steps\n",
                    kShown, c.what, platform::toSeconds(platform::RunLoop::main().longestStep()) * 1000,
                    mostSteps());
    }
}

// Nothing owed, the common case at every start: no delete, no look-up.
TEST_F(OwedRemovalLookTest, NothingOwedSendsNothing) {
    shownRows(3);
    removedRow("never-sent", 0);  // removed before its push: the service never knew it
    VLSyncUtils::deleteManualHistory();
    waitUntilIdle(Op::DeleteManual);
    settle();
    EXPECT_EQ(server.requestCount(HistorySyncService::kDeletePath), 0u);
    EXPECT_EQ(server.requestCount(HistorySyncService::kGetPath), 0u);
}

}  // namespace

namespace {

// Rows removed here that the service never knew (removed before their push,
// or recordings that found no song) are never sent and never leave the
// table: over the years they are most of what a heavy user removed. The
// look whether anything is owed must not walk them on the main thread.
class OwedRemovalAmongNeverKnownTest : public OwedRemovalLookTest {
protected:
    void neverKnownRemovedRows(int n) {
        testsupport::ExcusedLongWaits setUp("the test's own rows, as a previous run left them");
        ASSERT_TRUE(VelmoDatabase::queue()->inTransaction([n](SQLite::Database& db, bool&) {
            SQLite::Statement insert(db,
                                     "INSERT INTO history2m (time, path, result, recognized, removed, serverid, userid) "
                                     "VALUES (?, '', ?, ?, 1, 0, 'u42')");
            for (int i = 0; i < n; ++i) {
                insert.reset();
                insert.bind(1, std::to_string(1'500'000'000 + i) + ".000000");
                // Half removed before their push, half recordings that found no song.
                insert.bind(2, oneSong("unsent" + std::to_string(i)));
                insert.bind(3, i % 2);
                insert.exec();
            }
        }));
    }
};

TEST_F(OwedRemovalAmongNeverKnownTest, TheLookAtRemovedRowsDoesNotWalkTheOnesTheServiceNeverKnew) {
    constexpr int kNeverKnown = 20'000;
    constexpr long long kMostStepsOfAScreenlessWait = 5'000;
    neverKnownRemovedRows(kNeverKnown);
    struct Case {
        const char* what;
        bool owed;
    };
    for (const auto& c : {Case{"nothing owed", false}, Case{"one removal owed", true}}) {
        SCOPED_TRACE(c.what);
        if (c.owed) removedRow("gone", 900'001);
        VelmoDatabase::queue()->resetMainThreadMostSteps();
        EXPECT_EQ(DBHistory2Item::owesRemovalInTable(kManual, kUser, *VelmoDatabase::queue()), c.owed);
        EXPECT_LT(mostSteps(), kMostStepsOfAScreenlessWait)
            << "the main thread's look walked every removed row the service never knew";
        std::printf("[ measure ] %d removed rows never known, %s: the look took %lld steps\n", kNeverKnown, c.what,
                    mostSteps());
        VelmoDatabase::queue()->resetMainThreadMostSteps();
        VLSyncUtils::sendWhatIsOwed();
        waitUntilIdle(Op::DeleteManual);
        waitUntilIdle(Op::PushManual);
        settle();
        EXPECT_LT(mostSteps(), kMostStepsOfAScreenlessWait);
    }
}

}  // namespace

namespace {

// A push whose look-up ends while a removal of its list works out what it
// may name steps aside for the removal: the removal's end must push for it,
// even when it finds nothing it may name (its song still kept here).
TEST_F(OwedRemovalLookTest, APushThatSteppedAsideForARemovalGoesOutWhenTheRemovalNamesNothing) {
    VLSyncUtils::pullManualHistory();  // read to its end once: look-ups read above it
    settle();
    ASSERT_TRUE(VelmoDatabase::queue()->inDatabase([](SQLite::Database& db) {
        SQLite::Statement insert(db,
                                 "INSERT INTO history2m (time, path, result, recognized, removed, serverid, userid) "
                                 "VALUES (?, '', ?, 1, ?, ?, 'u42')");
        struct Row {
            const char* time;
            std::string result;
            int removed;
            std::int64_t serverID;
        };
        for (const auto& row : {Row{"1500000001.000000", oneSong("unknown"), 0, -2},  // its push's answer was lost
                                Row{"1500000002.000000", oneSong("kept"), 0, -1},     // the song is still kept ...
                                Row{"1500000003.000000", oneSong("kept"), 1, 900001}}) {  // ... by this removal's other row
            insert.reset();
            insert.bind(1, row.time);
            insert.bind(2, row.result);
            insert.bind(3, row.removed);
            insert.bind(4, row.serverID);
            insert.exec();
        }
    }));
    resetServerPath(HistorySyncService::kGetPath);
    server.hold(HistorySyncService::kGetPath);
    VLSyncUtils::pushManualHistory();  // looks up whether the lost push arrived
    ASSERT_TRUE(heldWhileTurning(HistorySyncService::kGetPath));
    // The database's queue is busy while the look-up's answer comes: its
    // page is stored behind that work, and the removal's read behind it.
    std::atomic<bool> busy{true};
    DatabaseQueue::inTransactionAsync(
        VelmoDatabase::queue(),
        [&busy](SQLite::Database&, bool&) {
            for (int i = 0; busy.load() && i < 10'000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        [](bool) {});
    server.release(HistorySyncService::kGetPath);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!platform::RunLoop::main().hasPendingTasks() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    platform::RunLoop::main().runOnce();  // the look-up's answer: its page goes to the queue
    busy = false;
    VLSyncUtils::deleteManualHistory();
    waitUntilIdle(Op::DeleteManual);
    waitUntilIdle(Op::PushManual);
    settle();
    EXPECT_EQ(server.requestCount(HistorySyncService::kDeletePath), 0u);
    EXPECT_EQ(server.requestCount(HistorySyncService::kUpdatePath), 1u) << "the push that stepped aside was lost";
    EXPECT_EQ(count(VelmoDatabase::path(), "SELECT count(*) FROM history2m WHERE serverid = 0 AND removed = 0"), 0);
}

}  // namespace

namespace {

// A recognition pushed while a removal of its list looks up what the
// service holds waits for the removal; a look-up that fails ends the
// removal, and the push goes then, not at the next start.
TEST_F(OwedRemovalLookTest, APushThatWaitedForARemovalGoesOutWhenTheRemovalsLookUpFails) {
    VLSyncUtils::pullManualHistory();
    settle();
    std::int64_t serverID = 900'000;
    for (const auto& failure : failureCases()) {
        SCOPED_TRACE(failure.what);
        removedRow("gone-" + failure.what, ++serverID);  // owed: its song is kept nowhere
        resetServerPath(HistorySyncService::kGetPath);
        resetServerPath(HistorySyncService::kUpdatePath);
        failure.apply(server, HistorySyncService::kGetPath);
        server.hold(HistorySyncService::kGetPath);
        VLSyncUtils::deleteManualHistory();
        ASSERT_TRUE(heldWhileTurning(HistorySyncService::kGetPath));
        VelmoDatabase::addToHistory(kManual, "", oneSong("new-" + failure.what));
        VLSyncUtils::pushManualHistory();  // waits for the removal
        server.release(HistorySyncService::kGetPath);
        // The push's answer asks for the removal again: the case ends once
        // that has ended too and the database's queue has run what it was
        // handed, never after a fixed time.
        untilQuiet();
        // The push's answer asks for the removal again, which then goes.
        EXPECT_EQ(count(VelmoDatabase::path(), "SELECT count(*) FROM history2m WHERE serverid = 0 AND removed = 0"), 0)
            << "the push that waited for the removal was lost";
    }
}

}  // namespace

namespace {

// The look cut into steps names what the look over the whole table in one
// block names, whatever the share of a step: songs kept by a shown row or a
// push without its answer (removed or not) hold their removals back, rows
// the service never knew and another account's rows are not named.
TEST_F(OwedRemovalLookTest, TheLookInStepsNamesWhatTheWholeLookNames) {
    ASSERT_TRUE(VelmoDatabase::queue()->inDatabase([](SQLite::Database& db) {
        SQLite::Statement insert(db,
                                 "INSERT INTO history2m (time, path, result, recognized, removed, serverid, userid) "
                                 "VALUES ('1500000000.000000', '', ?, ?, ?, ?, ?)");
        struct Row {
            std::string song;
            int recognized, removed;
            std::int64_t serverID;
            const char* user;
        };
        for (const auto& row : {Row{"a", 1, 1, 900001, "u42"}, Row{"a", 1, 0, -1, "u42"},  // kept by a shown row
                                Row{"b", 1, 1, -1, "u42"},                                  // named
                                Row{"c", 1, 1, 900002, "u42"}, Row{"c", 1, 1, -2, "u42"},  // a push without answer
                                Row{"d", 1, 1, 0, "u42"},                                   // never known
                                Row{"e", 1, 1, 900003, "u42"}, Row{"e", 1, 0, -1, "u7"},   // another's row
                                Row{"f", 0, 1, 900004, "u42"},                              // found no song
                                Row{"g", 1, 1, 900005, "u7"},                               // another's removal
                                Row{"h", 1, 1, 900006, "u42"}, Row{"h", 1, 1, 900007, "u42"}}) {
            insert.reset();
            insert.bind(1, oneSong(row.song));
            insert.bind(2, row.recognized);
            insert.bind(3, row.removed);
            insert.bind(4, row.serverID);
            insert.bind(5, row.user);
            insert.exec();
        }
    }));
    RemovableHistory whole;
    ASSERT_TRUE(VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
        whole = DBHistory2Item::getAllRemovableHistoryFromTable(kManual, "u42", db);
    }));
    EXPECT_EQ(whole.md5s, (std::vector<std::string>{"b", "e", "h", "h"}));
    for (int share : {1, 2, 5, 1000}) {
        SCOPED_TRACE(share);
        const auto stepped = inSteps(share);
        EXPECT_EQ(stepped.ids, whole.ids);
        EXPECT_EQ(stepped.md5s, whole.md5s);
    }
}

// A recognition of a named song stored between two steps of the look (a
// row behind the walk's position cannot be new: ids only grow) holds the
// song's removal back.
TEST_F(OwedRemovalLookTest, ARowOfTheSongStoredBetweenTwoStepsHoldsItsRemovalBack) {
    shownRows(10);
    removedRow("gone", 900001);
    EXPECT_EQ(inSteps(2).md5s, (std::vector<std::string>{"gone"}));
    const auto stepped = inSteps(2, [] { ASSERT_TRUE(VelmoDatabase::addToHistory(kManual, "", oneSong("gone"))); });
    EXPECT_TRUE(stepped.md5s.empty()) << "the song named though a recognition of it is kept";
}

}  // namespace
