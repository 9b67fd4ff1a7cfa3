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
// Threads: started and finished on the main thread; the steps run on the
// main database's queue. Several imports may run at once (a start and a
// sign-in): each step reads the committed mark, so none stores a row twice.
class OldHistoryImport {
public:
    // Rows one step takes from the old file: a step ends well within 50 ms
    // of work on an ordinary machine (a few milliseconds of the queue
    // thread's time, measured at 100,000 rows).
    static constexpr int kRowsAStep = 500;

    // done runs on the main queue with the rows this import stored.
    static void start(std::shared_ptr<DatabaseQueue> mainQueue, std::optional<std::string> uid,
                      std::function<void(std::size_t stored)> done);

    // Imports started and not yet finished (main thread).
    static int running();
    // Steps ended since the program started (main thread): a wait for a
    // long import can wait for each step instead of for all of them.
    static std::size_t stepsEnded();
};
