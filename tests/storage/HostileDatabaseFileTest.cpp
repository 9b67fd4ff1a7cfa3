#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <SQLiteCpp/Statement.h>

#include "storage/DatabaseQueue.h"
#include "storage/ForeignSchema.h"
#include "storage/StorageTest.h"
#include "support/RealTimeBound.h"
#include "support/ExcusedLongWaits.h"

namespace {

namespace fs = std::filesystem;

// A statement of a few hundred thousand cheap steps (a few milliseconds).
constexpr const char* kHundredThousandRows =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) SELECT count(*) FROM c";

// A database file is the program's own, read back as outside input: between
// two starts something may put in it what the program never made. What the
// program did not make is never run; the user's rows in its tables stay.
class HostileDatabaseFileTest : public storagetest::StorageTest {
protected:
    fs::path mainFile() const { return documents() / VelmoDatabase::kFileName; }

    // The main database as the program left it at its last start, with one
    // listening of the user's in each history, then changed by sql.
    void makeHostileBetweenStarts(const std::string& sql) {
        ASSERT_TRUE(VelmoDatabase::addToHistory("history2m", "", oneSong("mine-m")));
        ASSERT_TRUE(VelmoDatabase::addToHistory("history2a", "", oneSong("mine-a")));
        VelmoDatabase::closeForRelaunch();
        writeDatabase(mainFile(), sql);
    }
    static std::string oneSong(const std::string& id) {
        return R"([{"name":"Song )" + id + R"(","artist_name":"A","album":"","md5sum":")" + id + R"(","image":")" +
               id + R"("}])";
    }
    long long schemaCount(const std::string& type) {
        return count(mainFile(), "SELECT count(*) FROM sqlite_master WHERE type = '" + type + "'");
    }

    // Runs work on a thread of its own and says whether it ended by itself
    // within a generous bound; past it, the database's statements are
    // interrupted so the test fails instead of hanging.
    static bool endsByItself(DatabaseQueue& queue, const std::function<void()>& work,
                             double seconds = testsupport::kWaitSeconds) {
        sqlite3* handle = nullptr;
        queue.inDatabase([&](SQLite::Database& db) { handle = db.getHandle(); });
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
        });
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(testsupport::realTimeBound(seconds)));
        bool interrupted = false;
        while (!done) {
            if (!interrupted && std::chrono::steady_clock::now() > until) {
                // Interrupting a connection is safe from any thread.
                if (handle) sqlite3_interrupt(handle);
                interrupted = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        worker.join();
        return !interrupted;
    }
};

// A trigger whose body never ends (a join of a table with itself eight
// times over: 10^24 rows) froze the window at the first listening's result,
// the main thread waiting on the insert. It is never run: the listening is
// stored at once, the trigger is gone from the file, the user's rows stay.
TEST_F(HostileDatabaseFileTest, ATriggerThatNeverEndsIsNeverRunAndTheListeningIsStored) {
    std::string sql = "CREATE TABLE spin (x INTEGER);"
                      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) "
                      "INSERT INTO spin SELECT x FROM c;"
                      "CREATE TRIGGER endless AFTER INSERT ON history2m BEGIN "
                      "SELECT count(*) FROM spin a, spin b, spin c, spin d, spin e, spin f, spin g, spin h; END;";
    makeHostileBetweenStarts(sql);
    testing::internal::CaptureStderr();
    auto queue = VelmoDatabase::queue();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(queue && queue->isOpen());
    bool stored = false;
    EXPECT_TRUE(endsByItself(*queue, [&] { stored = VelmoDatabase::addToHistory("history2m", "", oneSong("new")); }));
    EXPECT_TRUE(stored) << "the listening was not kept";
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys("history2m").size(), 2u);
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys("history2a").size(), 1u);
    EXPECT_EQ(schemaCount("trigger"), 0);
    EXPECT_EQ(count(mainFile(), "SELECT count(*) FROM spin"), 1000) << "the user's own table is kept";
    EXPECT_NE(log.find("endless"), std::string::npos) << "the removal is said: " << log;
}

// A history table replaced by a view of endless rows spun the history
// while SQLite's sort of its rows filled a temporary file in the system's
// folder. The view is never read: the history opens empty at once, the
// program's table takes its place again and keeps what is stored next.
TEST_F(HostileDatabaseFileTest, AHistoryReplacedByAViewOfEndlessRowsOpensEmptyAndIsATableAgain) {
    makeHostileBetweenStarts(
        "DROP TABLE history2m;"
        "CREATE VIEW history2m AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
        "SELECT x AS id, CAST(x AS TEXT) AS time, '' AS path, '[]' AS result, 1 AS recognized, 0 AS removed, "
        "0 AS serverid, NULL AS userid FROM c;");
    auto queue = VelmoDatabase::queue();
    ASSERT_TRUE(queue && queue->isOpen());
    std::size_t listed = 99;
    EXPECT_TRUE(endsByItself(*queue, [&] { listed = VelmoDatabase::getAllDisplayableHistorys("history2m").size(); }));
    EXPECT_EQ(listed, 0u);
    EXPECT_EQ(schemaCount("view"), 0);
    EXPECT_TRUE(VelmoDatabase::addToHistory("history2m", "", oneSong("new")));
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys("history2m").size(), 1u);
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys("history2a").size(), 1u) << "the user's rows are kept";
}

// A view's own trigger goes with the view: were the view dropped first,
// the log would say of its trigger that it stays in the file, never run,
// though it is gone. Each is said as what happened to it; names alike the
// program's own, or quoted, are removed as well.
TEST_F(HostileDatabaseFileTest, AViewWithItsOwnTriggerAndNamesLikeTheProgramsAreAllSaidRemoved) {
    makeHostileBetweenStarts("CREATE TRIGGER history2m AFTER INSERT ON history2a BEGIN DELETE FROM history2m; END;"
                             "CREATE TABLE elsewhere (x); CREATE VIEW \"history2m\"\"x\" AS SELECT * FROM elsewhere;"
                             "CREATE TRIGGER \"a\"\"b\" INSTEAD OF INSERT ON \"history2m\"\"x\" BEGIN SELECT 1; END;");
    testing::internal::CaptureStderr();
    auto queue = VelmoDatabase::queue();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(queue && queue->isOpen());
    EXPECT_EQ(schemaCount("trigger"), 0);
    EXPECT_EQ(schemaCount("view"), 0);
    EXPECT_EQ(log.find("stays in the file"), std::string::npos) << log;
    EXPECT_NE(log.find("(a\"b) was removed"), std::string::npos) << log;
    EXPECT_TRUE(VelmoDatabase::addToHistory("history2a", "", oneSong("new")));
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys("history2m").size(), 1u) << "the user's rows are kept";
}

// Whatever the file makes a statement do, no block of work on it runs
// without end: past its bound the statement ends as an error, and the
// queue serves the next block.
TEST_F(HostileDatabaseFileTest, ABlockThatWouldRunWithoutEndIsEndedAndTheQueueGoesOn) {
    testsupport::ExcusedLongWaits hostile("a hostile file's block, which its own bound ends",
                                          "a block on database spin.db");
    auto queue = DatabaseQueue::open(documents() / "spin.db");
    ASSERT_TRUE(queue->isOpen());
    bool ran = true;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(endsByItself(*queue, [&] {
        ran = queue->inDatabase([](SQLite::Database& db) {
            db.execAndGet("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");
        });
    }, testsupport::kLargeWorkWaitSeconds));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ran);
    long long one = 0;
    EXPECT_TRUE(queue->inDatabase([&](SQLite::Database& db) { one = db.execAndGet("SELECT 1").getInt64(); }));
    EXPECT_EQ(one, 1);
}

// An index the file adds on an expression that builds a text of 400 MB
// six times over ran the first listening's insert for over a minute (and
// held gigabytes) without one step counted against the block's bound: the
// work was all inside single steps. No value that long is made: the insert
// fails at once, as not stored, and the user's rows stay.
TEST_F(HostileDatabaseFileTest, AnIndexThatBuildsHugeTextsEndsTheInsertAtOnce) {
    std::string huge = "length(hex(zeroblob(200000000)))";
    std::string sum = huge;
    for (int i = 0; i < 5; ++i) sum += " + " + huge;
    // Partial, so the user's row already there is not indexed while the file is made.
    makeHostileBetweenStarts("CREATE INDEX dear ON history2m ((" + sum + ")) WHERE id > 1;");
    auto queue = VelmoDatabase::queue();
    ASSERT_TRUE(queue && queue->isOpen());
    bool stored = true;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(endsByItself(*queue, [&] { stored = VelmoDatabase::addToHistory("history2m", "", oneSong("new")); }));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(stored);
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys("history2m").size(), 1u) << "the user's rows are kept";
}

// Steps made dear (a long value built in each) still meet the bound: a
// block that has run past its time is ended at its next few steps,
// whatever its count of steps.
TEST_F(HostileDatabaseFileTest, ABlockPastItsTimeIsEndedWhateverItsSteps) {
    SQLite::Database db((documents() / "late.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    ForeignSchema::WorkBudget budget;
    ForeignSchema::boundWork(db, &budget);
    EXPECT_EQ(db.execAndGet("SELECT length(hex(zeroblob(1000))) + length(hex(zeroblob(1000)))").getInt64(), 4000);
    budget.cpuBegan -= ForeignSchema::kLongestBlock + std::chrono::seconds(1);
    EXPECT_THROW(db.execAndGet(kHundredThousandRows), SQLite::Exception);
    budget.restart();
    EXPECT_EQ(db.execAndGet("SELECT 1").getInt64(), 1);
}

// A block's bound is the CPU time its thread spends on it: on a busy machine
// a legitimate block waits for a core far longer than it runs, and a block
// that has waited past its bound (here by sleeping, as a thread does that
// the machine does not run) still does its work. The wall clock refused it.
TEST_F(HostileDatabaseFileTest, ABlocksBoundIgnoresTheTimeItsThreadIsNotRunning) {
    SQLite::Database db((documents() / "waited.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    ForeignSchema::WorkBudget budget;
    budget.longest = std::chrono::milliseconds(100);
    ForeignSchema::boundWork(db, &budget);
    budget.restart();
    const auto began = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - began < 4 * budget.longest)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A few thousand steps (well under a millisecond, even at a load of a
    // hundred): the bound is read at its first check, the wait far past it.
    EXPECT_EQ(db.execAndGet("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) "
                            "SELECT count(*) FROM c")
                  .getInt64(),
              1000);
    EXPECT_LT(budget.spent(), budget.longest);
}

// A single statement whose steps are dear (a function computing for long in
// each, as a file's CHECK or index expression can) is still ended once its
// thread has spent the bound, long before its work would end.
TEST_F(HostileDatabaseFileTest, AStatementOfDearStepsEndsOnceItsThreadSpentTheBound) {
    SQLite::Database db((documents() / "dear.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Each call computes for 5 ms of the thread's CPU time: 1000 of them
    // would be 5 s.
    sqlite3_create_function(
        db.getHandle(), "dear", 0, SQLITE_UTF8, nullptr,
        [](sqlite3_context* context, int, sqlite3_value**) {
            const auto began = ForeignSchema::threadCpuTime();
            volatile long long sum = 0;
            while (ForeignSchema::threadCpuTime() - began < std::chrono::milliseconds(5)) sum = sum + 1;
            sqlite3_result_int64(context, 1);
        },
        nullptr, nullptr);
    ForeignSchema::WorkBudget budget;
    budget.longest = std::chrono::milliseconds(100);
    ForeignSchema::boundWork(db, &budget);
    budget.restart();
    EXPECT_THROW(db.execAndGet("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) "
                               "SELECT sum(dear()) FROM c"),
                 SQLite::Exception);
    EXPECT_LT(budget.spent(), std::chrono::milliseconds(1000)) << "ended within a few of its dear steps";
}

// The files SQLite holds open with no name: its temporary files, seen
// through the process's open descriptors.
std::vector<std::string> openNamelessFiles() {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        const auto target = fs::read_symlink(entry.path(), ec);
        if (ec) continue;
        const std::string name = target.string();
        if (name.size() > 10 && name.compare(name.size() - 10, 10, " (deleted)") == 0)
            found.push_back(name.substr(0, name.size() - 10));
    }
    return found;
}

// A sort larger than SQLite's memory for it goes to temporary files, which
// SQLite put in the system's temporary folder (the view of endless rows
// filled one there at 65 MB/s). They are made beside the database, inside
// the data root, and are gone with the statement.
TEST_F(HostileDatabaseFileTest, ASortLargerThanMemoryKeepsItsTemporaryFilesInsideTheDataRoot) {
    testsupport::ExcusedLongWaits hostile("the test's own sort, made to pass memory", "a block on database sort.db");
    auto queue = DatabaseQueue::open(documents() / "sort.db");
    ASSERT_TRUE(queue->isOpen());
    std::vector<std::string> duringTheSort;
    ASSERT_TRUE(queue->inDatabase([&](SQLite::Database& db) {
        db.exec("CREATE TABLE big (v BLOB);"
                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000) "
                "INSERT INTO big SELECT randomblob(1000) FROM c;");
        sqlite3_create_function(
            db.getHandle(), "nameless_files", 0, SQLITE_UTF8, &duringTheSort,
            [](sqlite3_context* context, int, sqlite3_value**) {
                auto* seen = static_cast<std::vector<std::string>*>(sqlite3_user_data(context));
                if (seen->empty()) *seen = openNamelessFiles();
                sqlite3_result_int(context, int(seen->size()));
            },
            nullptr, nullptr);
        // The outer query reads the sorted rows back from the sort's files.
        SQLite::Statement stmt(db, "SELECT nameless_files() FROM (SELECT v FROM big ORDER BY v)");
        while (stmt.executeStep()) {
        }
    }));
    std::size_t sortFiles = 0;
    for (const auto& file : duringTheSort) {
        if (file.find("etilqs_") == std::string::npos && file.find(".velmo-sqlite-") == std::string::npos) continue;
        ++sortFiles;
        EXPECT_EQ(file.rfind(dataRoot.string(), 0), 0u) << file << " is outside the data root " << dataRoot;
    }
    EXPECT_GT(sortFiles, 0u) << "the sort kept its rows in memory: nothing to look at";
}

}  // namespace
