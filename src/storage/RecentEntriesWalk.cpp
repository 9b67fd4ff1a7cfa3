/*
 * Works out, page by page, which max_id to ask the service for and when a look-up has read every
 * entry above the floor. The constructor picks a starting phase from the floor and any reading of
 * max_id already known. take() then moves between the phases as each page's ids come in, and
 * nextMaxID() and side() report the next request from that phase. With no floor, every call is
 * handed on to the whole-list walk in whole_.
 */
#include "storage/RecentEntriesWalk.h"

#include <algorithm>

// A negative floor is clamped to 0, which selects Whole. A known side skips the First and Guess
// pages.
RecentEntriesWalk::RecentEntriesWalk(long long floor, PullWalk::Side side) : floor_(std::max(0LL, floor)) {
    if (floor_ == 0)
        phase_ = Phase::Whole;
    else if (side == PullWalk::Side::After)
        phase_ = Phase::Up;
    else if (side == PullWalk::Side::Before)
        phase_ = Phase::Down;
    else
        phase_ = Phase::First;
    // Both bounds start at the floor, so Up's first request asks from the floor itself.
    low_ = high_ = floor_;
}

long long RecentEntriesWalk::nextMaxID() const {
    switch (phase_) {
        case Phase::First: return 0;
        case Phase::Guess: return floor_;
        case Phase::Up: return high_;
        // Before any page is read, going down asks for 0 (the newest). After that it asks from the
        // lowest id read so far.
        case Phase::Down: return readAny_ ? low_ : 0;
        case Phase::Whole: return whole_.nextMaxID();
    }
    return 0;
}

PullWalk::Side RecentEntriesWalk::side() const {
    if (phase_ == Phase::Up) return PullWalk::Side::After;
    if (phase_ == Phase::Down) return PullWalk::Side::Before;
    if (phase_ == Phase::Whole) return whole_.side();
    return PullWalk::Side::Unknown;
}

PullWalk::Step RecentEntriesWalk::down(const std::vector<long long>& ids, std::size_t listed, std::size_t pageSize) {
    bool movedOn = false;
    if (!ids.empty()) {
        const auto lowest = *std::min_element(ids.begin(), ids.end());
        // Only a page reaching below every id read so far counts as progress. A page that repeats
        // ids ends the walk instead of asking again forever.
        if (!readAny_ || lowest < low_) {
            low_ = lowest;
            readAny_ = movedOn = true;
        }
    }
    // Example with floor 100: a full page of ids 150..121 sets low_ to 121 and goes on. The next
    // page, 120..91, sets low_ to 91, which is at or below 100, so the walk ends.
    if (listed < pageSize || !movedOn || low_ <= floor_) return PullWalk::Step::Ended;
    return PullWalk::Step::Next;
}

PullWalk::Step RecentEntriesWalk::take(const std::vector<long long>& ids, std::size_t listed, std::size_t pageSize) {
    const bool any = !ids.empty();
    const long long lowest = any ? *std::min_element(ids.begin(), ids.end()) : 0;
    const long long highest = any ? *std::max_element(ids.begin(), ids.end()) : 0;
    switch (phase_) {
        case Phase::Whole:
            return whole_.take(ids, listed, pageSize);
        case Phase::First:
            // Either reading's first page; one shorter than asked is all.
            if (listed < pageSize) return PullWalk::Step::Ended;
            if (any) {
                low_ = lowest;
                high_ = highest;
                readAny_ = true;
            }
            phase_ = Phase::Guess;
            return PullWalk::Step::Next;
        case Phase::Guess:
            if (any && lowest < floor_) {
                // Read as "before": the first page was the newest.
                phase_ = Phase::Down;
                // Down starts from the first page's bounds. If that page was empty or already
                // reached the floor, nothing is left to read.
                return !readAny_ || high_ <= floor_ || low_ <= floor_ ? PullWalk::Step::Ended
                                                                      : PullWalk::Step::Next;
            }
            if (any && highest > floor_) {
                phase_ = Phase::Up;
                high_ = highest;
                return listed < pageSize ? PullWalk::Step::Ended : PullWalk::Step::Next;
            }
            if (readAny_ && high_ > floor_) {
                // Nothing below the floor (it is the oldest entry), and the
                // first page held ids above it, which "after" would have
                // listed again: read as "before", the first page was the
                // newest; go on down from it.
                phase_ = Phase::Down;
                return low_ <= floor_ ? PullWalk::Step::Ended : PullWalk::Step::Next;
            }
            return PullWalk::Step::Ended;  // nothing above the floor
        case Phase::Up: {
            // A page whose highest id is no higher than before ends the walk, as does a short
            // page.
            const bool movedOn = any && highest > high_;
            if (movedOn) high_ = highest;
            return listed < pageSize || !movedOn ? PullWalk::Step::Ended : PullWalk::Step::Next;
        }
        case Phase::Down:
            return down(ids, listed, pageSize);
    }
    return PullWalk::Step::Ended;
}
