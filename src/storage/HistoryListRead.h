#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/DBHistory2Item.h"

class DatabaseQueue;

// The shown rows of a history table read for the list, in steps on the
// database's queue (DatabaseSteps): each step takes the next kRowsAStep rows
// by id, whatever they hold, keeps the shown ones and parses their answers,
// so a read the main thread makes meanwhile (the tab bar's unread news)
// waits behind one step at most, however long the user's history. Once the
// last step is done the rows are put in the list's order off the main
// thread and off the queue (waiting recordings first, then answered runs,
// each newest first; rows of one time in the order they were written, as
// the one statement that read them before gave them) and handed to done on
// the main queue.
//
// Threads: started, stopped and finished on the main thread; the rows and
// the position are the queue's thread's while a step runs, the sorting
// worker's after the last one, and done's after that.
//
// A read in flight (its steps on their way) meets:
//   the owner gone    the read stops: the step already handed to the queue
//   (stop, or the     does nothing, none follows, and done never runs.
//   handle dropped)
//   store refusing    a step not committed ends the read: done gets nothing,
//                     and the list keeps what it shows (a refused read is no
//                     news that the history is empty).
//   program's end     at most one step is on the queue; it reads and ends.
//   kill -9           a read writes nothing.
//   sign-out,         the list is the device's history, every row whoever
//   sign-in           made it, as before: a step reads what is stored when
//                     it runs, and a row written meanwhile (a pull for the
//                     new account) comes after the position and is read.
//   edit, delete      a removal handed to the queue before a step is seen by
//                     it; one handed over after a step passed its rows is
//                     not: the owner leaves those rows out of what done
//                     brings (leaveOut), and takes them back if the removal
//                     was refused (takeBack).
//   tap again         a new read replaces the old one, which stops.
//   the other list's  begins after this one ends (the owner's rule): the
//   read              queue never holds a step of each.
//   busy machine      each step's work is bounded by its rows, not by time:
//                     a slow machine takes more time, never more rows.
class HistoryListRead : public std::enable_shared_from_this<HistoryListRead> {
public:
    using Rows = std::vector<std::shared_ptr<DBHistory2Item>>;
    // Rows one step takes: well within the longest step of work on an
    // ordinary machine (a few milliseconds of the queue thread's time with
    // each answer parsed, measured at 400,000 rows).
    static constexpr int kRowsAStep = 1000;

    // A read of table on queue, not yet begun; done runs on the main queue
    // with the rows in the list's order, or nothing when the store refused.
    static std::shared_ptr<HistoryListRead> make(std::shared_ptr<DatabaseQueue> queue, std::string_view table,
                                                 std::function<void(std::optional<Rows>)> done);
    // Hands the first step to the queue (once; nothing after a stop). An
    // owner of two lists begins the second read once the first has ended,
    // so one step at most is ahead of a read the main thread makes.
    void begin();
    bool hasBegun() const { return begun_; }

    // No further step, and done never runs. Main thread.
    void stop();
    bool isReading() const { return reading_; }
    // Rows removed by the user while the read is in flight are left out of
    // what done brings; a refused removal takes them back. Main thread.
    void leaveOut(const std::vector<std::int64_t>& ids);
    void takeBack(const std::vector<std::int64_t>& ids);
    // Steps that read rows so far: a test sees the read go step by step,
    // and none after it stopped.
    std::size_t stepsRead() const { return stepsRead_.load(); }

    struct Private {};
    HistoryListRead(Private, std::shared_ptr<DatabaseQueue> queue, std::string table,
                    std::function<void(std::optional<Rows>)> done);

private:
    bool step(SQLite::Database& db);
    void finish(bool finished);
    void deliver(Rows rows);

    std::shared_ptr<DatabaseQueue> queue_;
    const std::string table_;
    std::function<void(std::optional<Rows>)> done_;
    std::int64_t position_ = 0;  // the last id read
    Rows waiting_, answered_;
    std::vector<std::int64_t> leftOut_;
    bool reading_ = true;  // from its making until done or a stop
    bool begun_ = false;
    std::atomic<bool> stopped_{false};  // set on the main thread, read by the steps
    std::atomic<std::size_t> stepsRead_{0};
};
