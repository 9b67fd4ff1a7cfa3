#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class DatabaseQueue;

// Moves the previous generation's history rows (except unrecognised ones)
// into "history2m" of the main database, in steps on its queue: each step a
// few hundred rows in its own transaction, the next step handed over only
// from the previous one's end on the main queue. So a read the screen needs
// meanwhile waits for at most one step, however many rows the old file
// holds, and at the program's end at most one step is on the queue.
//
// Resuming is idempotent. A step stores its rows and, in the same
// transaction, a mark: the old file's last row id it took and a digest of
// that row. The rows a mark covers leave the old file in the next step, in
// the old file's own exclusive transaction, which commits before the new
// rows of that step do (it removes only rows already committed here). A
// kill between the two files' commits leaves rows in both places, and the
// mark says which: the next step, at this start or the next, removes them
// from the old file without storing them again. A mark whose row no longer
// matches (another file in the old one's place) is ignored.
//
// An old file that cannot give up its rows at a step (held by another
// program, read-only) is left as it is; the import ends there and a later
// start resumes it.
//
// One import per data root: a start, a restored user or a sign-in while it
// runs joins it (its done runs at the import's end) instead of starting
// another. Every old row goes to one owner, the one a single-block import
// gave it: the account current when the import began, or, when none was,
// the account that signs in next. The owner is kept with the mark, so an
// import resumed after the program's end or a kill gives the rest to the
// same owner, whoever is signed in then. Rows stored before an owner was
// known are noted in the mark by their rowids; the owner's sign-in gives
// them its id (VelmoDatabase::updateUserID), and the import's own steps
// give it to any left (a user restored, not signed in, while it runs);
// another account's sign-in never takes them.
//
// States: N none (no mark, no import running); U running without an owner
// (rows stored with none, their rowids in the mark); O(a) running for a,
// kept in the mark. Each step reads the owner once, at its start; a step
// that finds an owner and rows stored without one gives it to a few
// hundred of them before it takes more from the old file, so the old
// file's last rows never go while rows wait for the owner's id. Against
// every operation that reaches them:
//
// operation                    | N            | U                        | O(a)
// -----------------------------+--------------+--------------------------+---------------------------
// start, nobody signed in      | U            | joins                    | joins
// start or restore as a        | O(a)         | O(a), kept with the mark | joins
//                              |              | at once; the steps give  |
//                              |              | a the rows stored so far |
// sign-in as a (login)         | -            | as a restore; a's own    | joins; no row changes
//                              |              | sign-in gives a the rows | owner
//                              |              | stored so far at once    |
// sign-out                     | -            | U                        | O(a): the rows go on to a
// another account b signs in   | -            | O(b) (b is the next)     | O(a); b's sign-in leaves
//                              |              |                          | the rows waiting for a's id
// program's end / SIGTERM      | -            | the queued step runs; the import resumes at the next
//                              |              | start, from the mark, for the mark's owner
// kill -9                      | -            | the last committed step's mark stands; the next start
//                              |              | resumes it for its owner (rows found in both files are
//                              |              | removed from the old one, never stored twice)
// store refuses (full, locked, | -            | the step rolls back, the mark stays as it was; the
//  read-only: either file)     |              | import ends there and a later start resumes it
// service refuses, late, lost  | no service in the import; a push sends the rows only under their owner
// user removes a row meanwhile | -            | a removed row gets no owner (as at a sign-in)
// user records signed out      | -            | a row among U's rowids goes to U's owner (as the
//  meanwhile                   |              | sign-in would give it)
// second computer of the user  | the old file is this computer's; its rows reach others by the push
// busy machine (load 50+)      | steps are bounded by rows (kRowsAStep), never by the clock
// another file in the old      | -            | its mark is ignored for removal: its rows move whole,
//  one's place                 |              | to the mark's owner
//
// Threads: started and finished on the main thread; the steps run on the
// main database's queue. The owner is read by the steps and set by a
// sign-in under the import's own lock; each step reads the committed mark,
// so none stores a row twice.
class OldHistoryImport {
public:
    // Rows one step takes from the old file: a step ends well within 50 ms
    // of work on an ordinary machine (a few milliseconds of the queue
    // thread's time, measured at 100,000 rows).
    static constexpr int kRowsAStep = 500;

    // uid: the account current now (a start, a restore or a sign-in). done
    // runs on the main queue with the rows the import stored.
    static void start(std::shared_ptr<DatabaseQueue> mainQueue, std::optional<std::string> uid,
                      std::function<void(std::size_t stored)> done);

    // Tests' relaunch in place: the import is resumed from its mark, as at
    // a new start; the one running stops at its next step's end.
    static void forgetForRelaunch();

    // Imports started and not yet finished (main thread).
    static int running();
    // Steps ended since the program started (main thread): a wait for a
    // long import can wait for each step instead of for all of them.
    static std::size_t stepsEnded();
};
