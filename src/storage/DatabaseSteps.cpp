/*
 * Runs a long job as a chain of asynchronous transactions on one queue: a heap-held Chain keeps
 * the queue, the step and the final done, and each round hands the step to inTransactionAsync. The
 * next round is handed over only from the main-queue done, and only when the round committed and
 * the step reported more.
 */
#include "storage/DatabaseSteps.h"

#include <utility>

#include "storage/DatabaseQueue.h"

namespace {

struct Chain : std::enable_shared_from_this<Chain> {
    std::shared_ptr<DatabaseQueue> queue;
    DatabaseSteps::Step step;
    std::function<void(bool)> done;
    bool more = false;  // the queue's thread writes it; the main queue reads it after the step

    void next() {
        DatabaseQueue::inTransactionAsync(
            queue,
            [self = shared_from_this()](SQLite::Database& db, bool& rollback) {
                self->more = self->step(db, rollback);
            },
            [self = shared_from_this()](bool committed) {
                if (committed && self->more) {
                    self->next();
                    return;
                }
                // Exchanging done for null makes the final done run at most once.
                if (self->done) std::exchange(self->done, nullptr)(committed);
            });
    }
};

}  // namespace

void DatabaseSteps::run(const std::shared_ptr<DatabaseQueue>& queue, Step step,
                        std::function<void(bool finished)> done) {
    auto chain = std::make_shared<Chain>();
    chain->queue = queue;
    chain->step = std::move(step);
    chain->done = std::move(done);
    chain->next();
}
