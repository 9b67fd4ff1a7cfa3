#pragma once

#include <cstddef>
#include <vector>

#include "storage/PullWalk.h"

// The walk of a look-up: every entry the service holds for the user above
// the highest service id held here (the floor), under either reading of
// max_id, whatever the list's length. The service numbers entries as they
// arrive, and a list read to its end once has had every entry at or below
// the floor read, so what is unknown here (another computer's push, a push
// from here whose answer was lost) lies above it.
//
//   read as "after":  max_id = floor, then up to the list's end;
//   read as "before": max_id = 0 (the newest), then down until a page reaches
//                     the floor;
//   not known yet:    max_id = 0 first: a page shorter than asked is the
//                     whole list under either reading. A full one is
//                     followed by max_id = floor: ids above it mean "after"
//                     (go on up); ids below it mean "before", so the first
//                     page was the newest (go on down from it, unless it
//                     reached the floor); nothing means nothing above it,
//                     unless the first page held ids above the floor: those
//                     "after" would list again, so it is "before" with the
//                     floor the oldest entry (go on down).
//                     With no floor (nothing held has an id), the whole list
//                     is read as a pull reads it.
//
// A look-up costs the pages of what is new, not of the list.
class RecentEntriesWalk {
public:
    RecentEntriesWalk(long long floor, PullWalk::Side side);

    // Takes one answer: the ids of its entries and how many elements its
    // list had; pageSize is how many were asked for. Ended: every entry above
    // the floor was read.
    PullWalk::Step take(const std::vector<long long>& ids, std::size_t listed, std::size_t pageSize);
    long long nextMaxID() const;
    PullWalk::Side side() const;

private:
    enum class Phase { First, Guess, Up, Down, Whole };
    PullWalk::Step down(const std::vector<long long>& ids, std::size_t listed, std::size_t pageSize);

    long long floor_ = 0;
    Phase phase_ = Phase::First;
    long long low_ = 0, high_ = 0;  // the ids read going up or down
    bool readAny_ = false;          // going down: the newest page was read
    PullWalk whole_ = PullWalk::from(0);
};
