#pragma once

#include <functional>
#include <memory>

#include <SQLiteCpp/Database.h>

class DatabaseQueue;

// A long job on a database queue, run as a chain of short steps: each step
// is its own transaction on the queue (inTransactionAsync), bounded by the
// work it does (a count of rows) and resuming where the previous one
// stopped (a position the step keeps, a rowid), and the next step is handed
// over only from the previous one's done, on the main queue. So a read the
// main thread makes waits behind one step at most, and at the program's end
// at most one step is queued and nothing further starts.
//
// Threads: step runs on the queue's thread, one at a time; whatever it
// keeps between steps is touched by no other thread meanwhile. done runs on
// the main queue.
namespace DatabaseSteps {

// One step: does a bounded share of the job and says whether more is left.
// Setting rollback refuses the step (its work is rolled back).
using Step = std::function<bool(SQLite::Database& db, bool& rollback)>;

// Runs step until it says nothing is left, then done(true); a step not
// committed ends the job there with done(false): what the steps before it
// committed stays.
void run(const std::shared_ptr<DatabaseQueue>& queue, Step step, std::function<void(bool finished)> done);

}  // namespace DatabaseSteps
