#pragma once

#include <chrono>
#include <filesystem>

#include <SQLiteCpp/Database.h>

// A database file read back is outside input: it may hold what the program
// never made. The program makes no triggers and no views, so any in a file
// were put there by something else, and they run the file's own code inside
// the program's statements: a trigger whose body never ends holds every
// insert, a view of endless rows every read (and SQLite's sort of them fills
// a temporary file without end).
namespace ForeignSchema {

// This connection never runs a trigger or a view (a statement that reads a
// view fails instead).
void neverRun(SQLite::Database& db);

// neverRun, then removes every trigger and view from the file (logged), so a
// view standing in a table's place leaves room for the table again. The rows
// of the file's tables are not touched. A file that cannot be written keeps
// them, never run.
void remove(SQLite::Database& db, const std::filesystem::path& path);

// The most work one block of statements may do, in SQLite's virtual machine
// steps: far past what the program's own statements take on a history of a
// hundred thousand rows (a few million steps), and reached in one to three
// seconds (SQLite runs 40 to 100 million steps a second). A statement still
// running past it ends with SQLITE_INTERRUPT.
inline constexpr long long kMostStepsABlock = 100'000'000;
// How many steps pass between two looks at the budget.
inline constexpr int kStepsBetweenChecks = 10;
// A step can cost far more than its share: a function in a table's CHECK,
// DEFAULT or index expression the file gives may build a text of a billion
// bytes in one step, and a few of them ran a single insert for minutes
// without a step counted. So no value may be longer than this (far past
// anything the program stores: a recognition answer is at most 1 MB), and
// no block may spend more than kLongestBlock of its thread's own CPU time,
// whatever its steps. The thread's CPU time, never the wall clock: on a busy
// machine a legitimate block waits for a core far longer than it runs, and
// must not be refused for the machine's load.
inline constexpr int kLongestValueBytes = 16 * 1024 * 1024;
// A sanitizer build runs every step several times slower (the factors its
// test time-outs use), so its blocks are given the same share of work.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kSlowBuildFactor = 10;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kSlowBuildFactor = 5;
#else
inline constexpr int kSlowBuildFactor = 1;
#endif
inline constexpr std::chrono::seconds kLongestBlock{20 * kSlowBuildFactor};

// The CPU time the calling thread has spent running, since it began.
std::chrono::nanoseconds threadCpuTime();

// The work of the block running now on a connection. Made, restarted and
// looked at only on the thread that runs the connection's block.
struct WorkBudget {
    long long checks = 0;
    // The thread's CPU time at the block's start, and the most the block
    // may spend (kLongestBlock; a test gives a shorter one).
    std::chrono::nanoseconds cpuBegan = threadCpuTime();
    std::chrono::nanoseconds longest = kLongestBlock;
    // When the CPU time was last read: reading it is a system call (about
    // a microsecond), so it is read every so many checks, or once a few
    // milliseconds have passed since the last read (a few dear steps).
    std::chrono::steady_clock::time_point lastLook = std::chrono::steady_clock::now();
    // At each block's start, on the thread that runs it.
    void restart() {
        checks = 0;
        cpuBegan = threadCpuTime();
        lastLook = std::chrono::steady_clock::now();
    }
    // The CPU time the block has spent so far (on its own thread).
    std::chrono::nanoseconds spent() const { return threadCpuTime() - cpuBegan; }
};
// Bounds the work of this connection's statements, in steps, in the
// thread's CPU time and in the length of any value; budget is restarted by
// the caller at each block's start and must outlive the connection.
void boundWork(SQLite::Database& db, WorkBudget* budget);

}  // namespace ForeignSchema
