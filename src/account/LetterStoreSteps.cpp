/*
 * Sorts letters by post time and stores them kLettersAStep at a time, each batch in its own
 * transaction on the given database queue. A batch starts only from the previous batch's
 * completion. For example, 1,234 letters are stored as 500, 500 and 234. done receives the running
 * total of new letters and whether the last step committed.
 */
#include "account/LetterStoreSteps.h"

#include <algorithm>
#include <cstdlib>

#include "account/DBMsgTable.h"
#include "storage/DatabaseQueue.h"

namespace {

// A null letter, a missing time or an unreadable time all count as 0, so those letters sort first.
double postedAt(const std::shared_ptr<DBMsgItem>& letter) {
    return letter && letter->postTime ? std::strtod(letter->postTime->c_str(), nullptr) : 0;
}

// The completion captures shared_from_this, which keeps the chain alive from one batch to the next
// until done has run.
struct Chain : std::enable_shared_from_this<Chain> {
    std::shared_ptr<DatabaseQueue> queue;
    std::vector<std::shared_ptr<DBMsgItem>> letters;
    std::function<void(int, bool)> done;
    std::size_t next = 0;
    int stored = 0;

    void step() {
        const auto end = std::min(letters.size(), next + LetterStoreSteps::kLettersAStep);
        std::vector<std::shared_ptr<DBMsgItem>> part(letters.begin() + static_cast<std::ptrdiff_t>(next),
                                                     letters.begin() + static_cast<std::ptrdiff_t>(end));
        next = end;
        // Shared because the count is written by the transaction's work and read later in the
        // completion.
        auto storedHere = std::make_shared<int>(0);
        DatabaseQueue::inTransactionAsync(
            queue,
            [part = std::move(part), storedHere](SQLite::Database& db, bool&) {
                *storedHere = DBMsgTable::addMsgItem(part, db);
            },
            [self = shared_from_this(), storedHere](bool committed) {
                // The first uncommitted step ends the chain and reports what was stored before it,
                // with false. An empty list still runs one empty step before done.
                if (committed) self->stored += *storedHere;
                if (committed && self->next < self->letters.size()) return self->step();
                if (self->done) self->done(self->stored, committed);
            });
    }
};

}  // namespace

void LetterStoreSteps::store(std::shared_ptr<DatabaseQueue> queue, std::vector<std::shared_ptr<DBMsgItem>> letters,
                             std::function<void(int stored, bool committed)> done) {
    // Oldest first, so a store cut off keeps everything up to some time.
    std::stable_sort(letters.begin(), letters.end(),
                     [](const auto& a, const auto& b) { return postedAt(a) < postedAt(b); });
    auto chain = std::make_shared<Chain>();
    chain->queue = std::move(queue);
    chain->letters = std::move(letters);
    chain->done = std::move(done);
    chain->step();
}
