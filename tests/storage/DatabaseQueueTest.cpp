/*
 * Tests DatabaseQueue: one queue for each database file, blocks run one at a time, transactions
 * that commit or roll back, and how it behaves on a file that is no database. It also checks the
 * count of rows changed by blocks the main thread waited for.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "storage/DatabaseQueue.h"
#include "storage/SqlUtils.h"
#include "storage/StorageTest.h"

namespace {

class DatabaseQueueTest : public storagetest::StorageTest {};

// Paths that name the same file through "." give the same shared queue; another file gets its own.
TEST_F(DatabaseQueueTest, SecondOpenOfTheSameFileReusesTheQueue) {
    auto a = DatabaseQueue::open(documents() / "x.db");
    auto b = DatabaseQueue::open(documents() / "." / "x.db");
    auto other = DatabaseQueue::open(documents() / "y.db");
    ASSERT_TRUE(a->isOpen());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
}

// Only the first insert survives: a set rollback flag and a throwing statement each undo their
// whole block, so the count is 1.
TEST_F(DatabaseQueueTest, TransactionCommitsOrRollsBack) {
    auto q = DatabaseQueue::open(documents() / "t.db");
    ASSERT_TRUE(q->inDatabase([](SQLite::Database& db) { db.exec("CREATE TABLE t (v INTEGER)"); }));
    EXPECT_TRUE(q->inTransaction([](SQLite::Database& db, bool&) { db.exec("INSERT INTO t VALUES (1)"); }));
    EXPECT_FALSE(q->inTransaction([](SQLite::Database& db, bool& rollback) {
        db.exec("INSERT INTO t VALUES (2)");
        rollback = true;
    }));
    // A failing statement inside the block rolls the whole block back.
    EXPECT_FALSE(q->inTransaction([](SQLite::Database& db, bool&) {
        db.exec("INSERT INTO t VALUES (3)");
        db.exec("INSERT INTO missing VALUES (4)");
    }));
    long long rows = 0;
    q->inDatabase([&](SQLite::Database& db) { rows = db.execAndGet("SELECT count(*) FROM t").getInt64(); });
    EXPECT_EQ(rows, 1);
}

// Four threads each run 25 blocks, 100 rows in all; the inside counter flags any block that starts
// while another is running.
TEST_F(DatabaseQueueTest, BlocksFromManyThreadsRunOneAtATime) {
    auto q = DatabaseQueue::open(documents() / "c.db");
    q->inDatabase([](SQLite::Database& db) { db.exec("CREATE TABLE t (v INTEGER)"); });
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                q->inDatabase([&](SQLite::Database& db) {
                    if (++inside > 1) overlapped = true;
                    SQLite::Statement stmt(db, "INSERT INTO t VALUES (?)");
                    stmt.bind(1, t * 100 + i);
                    stmt.exec();
                    --inside;
                });
        });
    for (auto& th : threads) th.join();
    EXPECT_FALSE(overlapped);
    long long rows = 0;
    q->inDatabase([&](SQLite::Database& db) { rows = db.execAndGet("SELECT count(*) FROM t").getInt64(); });
    EXPECT_EQ(rows, 100);
}

// The count the "main thread writes nothing" tests rest on: a block the
// main thread waited for counts when it changed rows, and nothing else does
// (a read, another thread's write, a block handed over without waiting).
TEST_F(DatabaseQueueTest, CountsOnlyTheMainThreadsWaitsThatChangedRows) {
    auto q = DatabaseQueue::open(documents() / "w.db");
    ASSERT_TRUE(loop().isMainThread());
    ASSERT_TRUE(q->inDatabase([](SQLite::Database& db) { db.exec("CREATE TABLE t (v INTEGER)"); }));
    // Taken after the table exists, so only the steps below change the count.
    const auto before = q->mainThreadWrites();
    q->inDatabase([](SQLite::Database& db) { db.execAndGet("SELECT count(*) FROM t"); });
    std::thread([&] { q->inTransaction([](SQLite::Database& db, bool&) { db.exec("INSERT INTO t VALUES (1)"); }); })
        .join();
    bool kept = false;
    DatabaseQueue::inTransactionAsync(
        q, [](SQLite::Database& db, bool&) { db.exec("INSERT INTO t VALUES (2)"); }, [&](bool) { kept = true; });
    ASSERT_TRUE(pumpUntil([&] { return kept; }));
    EXPECT_EQ(q->mainThreadWrites(), before) << "counted what the main thread did not wait for";
    q->inTransaction([](SQLite::Database& db, bool&) { db.exec("INSERT INTO t VALUES (3)"); });
    q->inDatabase([](SQLite::Database& db) { db.exec("UPDATE t SET v = 4 WHERE v = 3"); });
    // The two that count are the waited transaction insert and the waited update; the read, the
    // other thread's write and the async insert add nothing.
    EXPECT_EQ(q->mainThreadWrites(), before + 2) << "the main thread's writes went uncounted";
}

// A block that submits to its own queue would wait on itself; the queue throws std::logic_error
// instead and remains usable.
TEST_F(DatabaseQueueTest, SubmittingToItsOwnQueueIsABrokenInvariant) {
    auto q = DatabaseQueue::open(documents() / "n.db");
    EXPECT_THROW(q->inDatabase([&](SQLite::Database&) { q->inDatabase([](SQLite::Database&) {}); }),
                 std::logic_error);
    // The queue still works afterwards.
    EXPECT_TRUE(q->inDatabase([](SQLite::Database& db) { db.exec("CREATE TABLE t (v)"); }));
}

// A file that is no database leaves the queue unopened with an error naming the file; blocks are
// refused without running, and the file's bytes stay as they were.
TEST_F(DatabaseQueueTest, AFileThatIsNoDatabaseIsReportedAndKept) {
    const auto file = documents() / "broken.db";
    const std::string junk = "this is not an SQLite file, just some text that is long enough to have a header....";
    { std::ofstream(file) << junk; }
    auto q = DatabaseQueue::open(file);
    EXPECT_FALSE(q->isOpen());
    EXPECT_NE(q->openError().find("broken.db"), std::string::npos);
    bool ran = false;
    EXPECT_FALSE(q->inDatabase([&](SQLite::Database&) { ran = true; }));
    EXPECT_FALSE(q->inTransaction([&](SQLite::Database&, bool&) { ran = true; }));
    EXPECT_FALSE(ran);
    std::ifstream in(file);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, junk);
}

// Text with quotes and a statement separator, bound as a parameter, is stored and read back
// unchanged, and the table survives.
TEST_F(DatabaseQueueTest, ValuesAreBoundNotSpliced) {
    auto q = DatabaseQueue::open(documents() / "b.db");
    const std::string hostile = "x'); DROP TABLE t; --";
    q->inDatabase([&](SQLite::Database& db) {
        db.exec("CREATE TABLE t (v TEXT)");
        SQLite::Statement stmt(db, "INSERT INTO t VALUES (?)");
        SqlUtils::bindText(stmt, 1, hostile);
        stmt.exec();
    });
    std::string back;
    q->inDatabase([&](SQLite::Database& db) {
        SQLite::Statement stmt(db, "SELECT v FROM t");
        ASSERT_TRUE(stmt.executeStep());
        back = SqlUtils::text(stmt, "v");
    });
    EXPECT_EQ(back, hostile);
}

}  // namespace
