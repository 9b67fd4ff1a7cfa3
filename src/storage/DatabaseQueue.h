#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <SQLiteCpp/Database.h>

#include "storage/ForeignSchema.h"

namespace platform {
class DispatchQueue;
}

// One SQLite file behind one serial executor. Every statement on the file runs
// inside a block handed to the queue; the caller waits until the block has
// run, so callers on any thread are serialised against each other.
//
// Threads: the handle and the work budget belong to the queue's own thread;
// any thread may hand it blocks. The queue is serial, so a block handed over
// after another (with or without waiting) sees everything the first wrote.
//
// The waits the main thread may make (inDatabase, inTransaction): a read the
// screen needs now (the rows it shows, a count, a flag), and a single write
// of what the user just did (one row marked, one setting). It never waits on
// a loop of writes: the marks an answer brings, a pulled page, a batch of
// rows made at a start are one transaction handed over with
// inTransactionAsync, and what must follow them runs in its done, or is
// simply handed to the queue after them. Nor does it wait on a read whose
// work grows with the user's rows when the screen does not show them (the
// sync's look for removals owed): that is read on the queue and handed back
// through the main queue. mainThreadWrites() counts the main thread's waits
// that changed rows, and mainThreadMostSteps() the largest work of one of
// its waits, so a test can hold both.
//
// The longest step: no block runs longer than kLongestStep of work (its
// thread's CPU time, about 50 ms here), so a read the main thread makes
// waits behind one short step at most. A long job (a heavy look over every
// row, an import, a first poll, a heavy push's marks) is cut into steps
// (DatabaseSteps): a chain of inTransactionAsync blocks, each bounded by
// its work (a count of rows, well within the longest step), each its own
// transaction unless the user's one action needs all or none, keeping the
// position it resumes from (a rowid), the next one handed over only from
// the previous one's done on the main queue. So at the program's end at
// most one step is queued and nothing further starts. The test build sees
// each way the window can be held here (platform::LongMainThreadWait, which
// fails the running test), all counted in work, never the wall clock:
//   - a main-thread wait behind more than kLongestStep of other blocks;
//   - a block past kLongestStep on a queue the main thread reads (one it has
//     ever waited on; a long block before its first wait is reported then),
//     whether or not a wait met it: queues only workers use are not bounded;
//   - a turn of the main loop whose waits, on every queue, add up past
//     kLongestStep (each wait counting the work from its hand-over to the
//     end of its own block): a loop of short waits is one long wait.
//
// There is at most one open handle per file in the process: opening a path
// that is already open hands back the same queue.
//
// A file that cannot be opened, or that is not an SQLite database, gives an
// unavailable queue: it keeps the reason, runs no block and leaves the file
// exactly as it was, so nothing stored in it is overwritten.
//
// The file is outside input when opened again: a name that leads to no
// regular file (a FIFO, a folder, a link to one) is set aside by its name
// and a new database made in its place; a link to a regular file is
// followed. Triggers and views the program did not make are never run and
// are removed at open (the rows of its tables stay). SQLite's temporary
// files are made beside the database's name, inside the data root, and a
// block that runs past a bound of work (100 million of SQLite's steps) ends as an
// SQLite error, however the file makes its statements run.
class DatabaseQueue {
public:
    // The most work (the queue thread's CPU time) a main-thread wait may
    // find ahead of its own block; a sanitizer build's steps are slower.
    static constexpr std::chrono::milliseconds kLongestStep{50 * ForeignSchema::kSlowBuildFactor};

    using Block = std::function<void(SQLite::Database& db)>;
    using TransactionBlock = std::function<void(SQLite::Database& db, bool& rollback)>;

    // The queue of the file at path, created (with the file when missing) on
    // first use. Never null; check isOpen() / openError().
    static std::shared_ptr<DatabaseQueue> open(const std::filesystem::path& path);

    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue&) = delete;
    DatabaseQueue& operator=(const DatabaseQueue&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool isOpen() const { return db_ != nullptr; }
    // Why the file could not be used; empty when it is open.
    const std::string& openError() const { return openError_; }

    // Runs block on the queue and waits; each statement commits by itself.
    // False when the queue is unavailable (block not run) or the block ended
    // with an SQLite error, which is caught here.
    bool inDatabase(const Block& block);

    // Runs block between BEGIN and COMMIT and waits. When the block sets
    // rollback, or ends with an SQLite error, the work is rolled back.
    // True only when the work was committed.
    bool inTransaction(const TransactionBlock& block);

    // The same work without waiting: block runs on the queue's own thread
    // between BEGIN and COMMIT, then done runs on the main queue with whether
    // the work was committed. For table work the main thread must not wait
    // for (a pulled page stored while the screen keeps drawing). The queue
    // stays alive until done has been handed over.
    static void inTransactionAsync(const std::shared_ptr<DatabaseQueue>& queue, TransactionBlock block,
                                   std::function<void(bool committed)> done);

    // The process's end (run by endProcess through FlushOnExit): every block
    // handed to an open queue so far runs, so what the user saw done is
    // stored. From the main thread, the dones of the blocks that ran run
    // then (a removed song's file goes once its row is kept), and the blocks
    // those hand over run too; nothing later is waited for, so the end waits
    // for at most the one step a long job has on a queue.
    static void finishAll();

    // How many blocks the main thread waited for changed rows (reads and
    // blocks handed over without waiting do not count).
    std::size_t mainThreadWrites() const { return mainThreadWrites_.load(); }
    // The most of SQLite's steps (to the nearest ten) one block the main
    // thread waited for took, since the queue opened or the last reset.
    long long mainThreadMostSteps() const { return mainThreadMostSteps_.load(); }
    void resetMainThreadMostSteps() { mainThreadMostSteps_.store(0); }
    // The most work (CPU time) of the blocks one main-thread wait found
    // ahead of its own, and the most work of any one block, since the queue
    // opened or the last reset.
    std::chrono::nanoseconds mainThreadLongestWaitBehind() const {
        return std::chrono::nanoseconds(mainThreadLongestWaitBehindNs_.load());
    }
    std::chrono::nanoseconds longestBlock() const { return std::chrono::nanoseconds(longestBlockNs_.load()); }
    void resetLongestWork() {
        mainThreadLongestWaitBehindNs_.store(0);
        longestBlockNs_.store(0);
    }

    // True when the calling thread is running a block of this queue. A block
    // must never submit to its own queue; doing so is a broken invariant.
    bool isCurrent() const;

    struct Private {};
    DatabaseQueue(Private, std::filesystem::path path);

private:
    void runSync(const std::function<void()>& work);
    // Counts a block the main thread waited for when it changed rows; on the
    // queue's thread, around the block.
    class MainThreadWriteCount;
    // BEGIN, block, COMMIT (or ROLLBACK); on the queue's thread.
    bool transact(const TransactionBlock& block);
    bool runTransaction(const TransactionBlock& block);
    // Adds the block's work to the queue's, and reports it when it ran past
    // the longest step on a queue the main thread reads; on the queue's
    // thread.
    void blockEnded();
    // The main thread waits on this queue: from now on it is one the main
    // thread reads, and a long block is reported as it ends.
    void readByMainThread();

    std::filesystem::path path_;
    std::unique_ptr<SQLite::Database> db_;
    std::string openError_;
    // The work of the block running now (the queue's thread only).
    ForeignSchema::WorkBudget budget_;
    std::shared_ptr<platform::DispatchQueue> executor_;
    std::atomic<std::size_t> mainThreadWrites_{0};
    std::atomic<long long> mainThreadMostSteps_{0};
    // The CPU time of every block run, and the longest (nanoseconds).
    std::atomic<long long> workDoneNs_{0};
    std::atomic<long long> blocksDone_{0};
    std::atomic<long long> longestBlockNs_{0};
    std::atomic<long long> mainThreadLongestWaitBehindNs_{0};
    // Whether the main thread ever waited on the queue; the longest block
    // past the step that ran before it first did (nanoseconds, 0: none).
    std::atomic<bool> readByMainThread_{false};
    std::atomic<long long> longBlockBeforeMainRead_{0};
};
