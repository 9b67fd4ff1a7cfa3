/*
 * Reads a history table's shown rows in steps on the database queue, sorts them on a worker and
 * hands them to done on the main queue. Each step moves position_ past the last id read; finish
 * reports a refusal or sends the rows off to be sorted; deliver drops the rows left out meanwhile
 * and calls done once. Callbacks hold only weak pointers, so dropping the handle ends the read
 * without done.
 */
#include "storage/HistoryListRead.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/dispatch/DispatchQueue.h"
#include "storage/DatabaseQueue.h"
#include "storage/DatabaseSteps.h"

namespace {

// Newest first; rows of one time keep the order they were read in (by id),
// as the single ORDER BY that read them before left them.
void newestFirst(HistoryListRead::Rows& rows) {
    // stable_sort keeps rows of equal time in the order they were read, which is ascending id.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a->time > b->time; });
}

}  // namespace

HistoryListRead::HistoryListRead(Private, std::shared_ptr<DatabaseQueue> queue, std::string table,
                                 std::function<void(std::optional<Rows>)> done)
    : queue_(std::move(queue)), table_(std::move(table)), done_(std::move(done)) {}

std::shared_ptr<HistoryListRead> HistoryListRead::make(std::shared_ptr<DatabaseQueue> queue, std::string_view table,
                                                       std::function<void(std::optional<Rows>)> done) {
    return std::make_shared<HistoryListRead>(Private{}, std::move(queue), std::string(table), std::move(done));
}

void HistoryListRead::begin() {
    if (begun_ || stopped_) return;
    begun_ = true;
    // A weak pointer lets a step or callback already queued find the read gone and do nothing.
    std::weak_ptr<HistoryListRead> weak = weak_from_this();
    DatabaseSteps::run(
        queue_,
        [weak](SQLite::Database& db, bool&) {
            auto self = weak.lock();
            // A stopped or dropped read returns false, so no further step runs.
            if (!self || self->stopped_) return false;
            return self->step(db);
        },
        [weak](bool finished) {
            if (auto self = weak.lock()) self->finish(finished);
        });
}

bool HistoryListRead::step(SQLite::Database& db) {
    std::int64_t last = position_;
    // readShownShare sets last to the last id it read; the next step starts after it.
    const int read = DBHistory2Item::readShownShare(table_, position_, kRowsAStep, last, waiting_, answered_, db);
    position_ = last;
    ++stepsRead_;
    // A full share (1000 rows) means more may follow; a shorter share, such as 420, was the end of
    // the table.
    return read == kRowsAStep;
}

void HistoryListRead::stop() {
    stopped_ = true;
    reading_ = false;
}

void HistoryListRead::leaveOut(const std::vector<std::int64_t>& ids) {
    if (reading_) leftOut_.insert(leftOut_.end(), ids.begin(), ids.end());
}

void HistoryListRead::takeBack(const std::vector<std::int64_t>& ids) {
    for (auto id : ids) {
        auto at = std::find(leftOut_.begin(), leftOut_.end(), id);
        if (at != leftOut_.end()) leftOut_.erase(at);
    }
}

void HistoryListRead::finish(bool finished) {
    if (stopped_) return;
    if (!finished) {
        reading_ = false;
        // std::exchange empties done_ before calling it, so done runs at most once.
        if (done_) std::exchange(done_, nullptr)(std::nullopt);
        return;
    }
    // The order is put off the main thread and off the queue: a heavy
    // history's sort is more than one step of work.
    std::weak_ptr<HistoryListRead> weak = weak_from_this();
    platform::DispatchQueue::global()->async(
        [weak, waiting = std::move(waiting_), answered = std::move(answered_)]() mutable {
            // The owner dropped the handle while the work waited for a worker: nothing is sorted.
            if (weak.expired()) return;
            newestFirst(waiting);
            newestFirst(answered);
            // Waiting recordings come first, then answered ones, each part newest first.
            waiting.insert(waiting.end(), std::make_move_iterator(answered.begin()),
                           std::make_move_iterator(answered.end()));
            platform::DispatchQueue::main()->async([weak, rows = std::move(waiting)]() mutable {
                if (auto self = weak.lock()) self->deliver(std::move(rows));
            });
        });
}

void HistoryListRead::deliver(Rows rows) {
    if (stopped_) return;
    reading_ = false;
    if (!leftOut_.empty()) {
        // A set makes each row's lookup constant time, not a scan of leftOut_.
        const std::unordered_set<std::int64_t> gone(leftOut_.begin(), leftOut_.end());
        std::erase_if(rows, [&](const auto& row) { return gone.count(row->historyID) > 0; });
    }
    if (done_) std::exchange(done_, nullptr)(std::move(rows));
}
