#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "platform/foundation/EndSignals.h"
#include "platform/foundation/ProcessExit.h"
#include "platform/foundation/RunLoop.h"
#include "storage/DatabaseQueue.h"

namespace fs = std::filesystem;

// The process's end, taken at once after the user removed rows: the rows and
// what follows their commit are kept, however busy the database's queue was.
// Each case ends a process of its own (gtest's fresh run of the test), which
// finds the folder the test made in its environment.
namespace {

constexpr const char* kFolderVariable = "ZORVEK_TEST_END_FOLDER";
constexpr int kRows = 2000;
constexpr int kFiles = 3;

enum class Queue { Idle, BusyOnALongBlock };
enum class End { ProcessExit, Sigterm, SigintTwice };

fs::path makeFolder() {
    std::string pattern = (fs::temp_directory_path() / "zorvek-end-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    const fs::path folder = pattern;
    SQLite::Database db((folder / "end.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, what TEXT)");
    SQLite::Transaction transaction(db);
    SQLite::Statement insert(db, "INSERT INTO t (id, what) VALUES (?, 'row')");
    for (int id = 1; id <= kRows; ++id) {
        insert.reset();
        insert.bind(1, id);
        insert.exec();
    }
    transaction.commit();
    for (int i = 0; i < kFiles; ++i) std::ofstream(folder / ("file-" + std::to_string(i))) << "song";
    return folder;
}

// In the ending process: the user's removal handed over (after a long
// block, when busy), then the end at once.
[[noreturn]] void removeThenEnd(const fs::path& folder, Queue busy, End end) {
    auto queue = DatabaseQueue::open(folder / "end.db");
    if (!queue->isOpen()) std::_Exit(3);
    if (busy == Queue::BusyOnALongBlock) {
        auto started = std::make_shared<std::atomic<bool>>(false);
        DatabaseQueue::inTransactionAsync(
            queue,
            [started](SQLite::Database& db, bool&) {
                *started = true;
                db.execAndGet("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000000) "
                              "SELECT count(*) FROM c");
            },
            nullptr);
        while (!*started) std::this_thread::yield();
    }
    DatabaseQueue::inTransactionAsync(
        queue, [](SQLite::Database& db, bool&) { db.exec("DELETE FROM t WHERE what = 'row'"); },
        [folder, queue, end](bool committed) {
            if (!committed) return;
            if (end == End::SigintTwice) {
                // The user presses ^C again while the first one's end runs
                // this done: that end must still finish it.
                ::kill(::getpid(), SIGINT);
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                while (platform::endsWaitingForTheEndUnderWay() == 0 && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::yield();
            }
            // What follows a kept removal: its files go, and what it hands
            // over is kept too.
            for (int i = 0; i < kFiles; ++i) fs::remove(folder / ("file-" + std::to_string(i)));
            DatabaseQueue::inTransactionAsync(
                queue, [](SQLite::Database& db, bool&) { db.exec("INSERT INTO t (what) VALUES ('after')"); },
                nullptr);
        });
    if (end == End::ProcessExit) platform::endProcess(0);
    platform::EndSignals::install();
    ::kill(::getpid(), end == End::SigintTwice ? SIGINT : SIGTERM);
    platform::RunLoop::main().runUntil([] { return false; }, std::chrono::hours(1));
    std::_Exit(4);
}

struct Stored {
    long long rows = -1;
    long long after = -1;
    int files = -1;
};

Stored storedIn(const fs::path& folder) {
    Stored stored;
    SQLite::Database db((folder / "end.db").string(), SQLite::OPEN_READONLY);
    stored.rows = db.execAndGet("SELECT count(*) FROM t WHERE what = 'row'").getInt64();
    stored.after = db.execAndGet("SELECT count(*) FROM t WHERE what = 'after'").getInt64();
    stored.files = 0;
    for (int i = 0; i < kFiles; ++i) stored.files += fs::exists(folder / ("file-" + std::to_string(i)));
    return stored;
}

void endAtOnceAfterARemoval(Queue busy, End end, int code) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!std::getenv(kFolderVariable)) ::setenv(kFolderVariable, makeFolder().c_str(), 1);
    const fs::path folder = std::getenv(kFolderVariable);
    EXPECT_EXIT(removeThenEnd(folder, busy, end), ::testing::ExitedWithCode(code), "");
    ::unsetenv(kFolderVariable);

    const auto stored = storedIn(folder);
    EXPECT_EQ(stored.rows, 0) << "rows the user removed came back";
    EXPECT_EQ(stored.files, 0) << "the removed rows' files stayed";
    EXPECT_EQ(stored.after, 1) << "what the removal's done handed over was lost";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace

TEST(DatabaseQueueEndTest, ARemovalOnAnIdleQueueIsKeptWhenTheProcessEndsAtOnce) {
    endAtOnceAfterARemoval(Queue::Idle, End::ProcessExit, 0);
}

TEST(DatabaseQueueEndTest, ARemovalBehindALongBlockIsKeptWhenTheProcessEndsAtOnce) {
    endAtOnceAfterARemoval(Queue::BusyOnALongBlock, End::ProcessExit, 0);
}

TEST(DatabaseQueueEndTest, ASigtermEndsTheProcessAsItsNormalEnd) {
    endAtOnceAfterARemoval(Queue::BusyOnALongBlock, End::Sigterm, 128 + SIGTERM);
}

TEST(DatabaseQueueEndTest, ASecondInterruptDuringTheEndLetsItFinishTheRemovalsFiles) {
    endAtOnceAfterARemoval(Queue::BusyOnALongBlock, End::SigintTwice, 128 + SIGINT);
}
