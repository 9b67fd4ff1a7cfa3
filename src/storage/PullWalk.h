#pragma once

#include <cstddef>
#include <vector>

// How far the pull of one list has come through the service's pages, and
// what the next answer means. The service pages by max_id, but whether it
// answers the ids after max_id or the ids before it is the service's: the
// walk learns which from the answers (ids above what it read, or below) and
// follows that side only. A page counts only when it reaches past what the
// walk has read, so a service that keeps answering what was read, or
// answers anything that does not move on, ends the walk instead of being
// asked again at every start.
class PullWalk {
public:
    enum class Side { Unknown = 0, After = 1, Before = -1 };
    enum class Step {
        Next,   // the page moved on and was full: ask from nextMaxID()
        Ended,  // the list is read: a page shorter than asked, or one that did not move on
    };

    // A walk that has read nothing yet and asks from the given id ("0" when
    // nothing is held).
    static PullWalk from(long long startID);
    static PullWalk resumed(long long low, long long high, Side side, bool readAny);

    // Takes one answer: the ids of its entries and how many elements its
    // list had (damaged ones too); pageSize is how many were asked for.
    Step take(const std::vector<long long>& ids, std::size_t listed, std::size_t pageSize);

    // The max_id the next request sends.
    long long nextMaxID() const;

    long long low() const { return low_; }
    long long high() const { return high_; }
    Side side() const { return side_; }
    bool readAny() const { return readAny_; }

private:
    long long low_ = 0, high_ = 0;  // the ids read so far (the starting id when none)
    Side side_ = Side::Unknown;
    bool readAny_ = false;
};
