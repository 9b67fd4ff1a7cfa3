#include "storage/PullWalk.h"

#include <algorithm>

PullWalk PullWalk::from(long long startID) {
    PullWalk walk;
    walk.low_ = walk.high_ = std::max(0LL, startID);
    // Starting past ids already held counts as having read up to them.
    walk.readAny_ = startID > 0;
    return walk;
}

PullWalk PullWalk::resumed(long long low, long long high, Side side, bool readAny) {
    PullWalk walk;
    walk.low_ = std::min(low, high);
    walk.high_ = std::max(low, high);
    walk.side_ = side;
    walk.readAny_ = readAny;
    return walk;
}

PullWalk::Step PullWalk::take(const std::vector<long long>& ids, std::size_t listed, std::size_t pageSize) {
    bool movedOn = false;
    if (!ids.empty()) {
        const auto [lowest, highest] = std::minmax_element(ids.begin(), ids.end());
        if (!readAny_) {
            // The first page: either reading gives one, wherever it lies.
            low_ = *lowest;
            high_ = *highest;
            readAny_ = movedOn = true;
        } else if (side_ != Side::Before && *highest > high_) {
            side_ = Side::After;
            high_ = *highest;
            movedOn = true;
        } else if (side_ != Side::After && *lowest < low_) {
            side_ = Side::Before;
            low_ = *lowest;
            movedOn = true;
        }
    }
    if (listed < pageSize || !movedOn) return Step::Ended;
    return Step::Next;
}

long long PullWalk::nextMaxID() const {
    // Until the answers say otherwise, max_id reads as "after": the walk
    // asks past the highest id it read, and a service that answers the ids
    // before it shows its reading with that answer.
    return side_ == Side::Before ? low_ : high_;
}
