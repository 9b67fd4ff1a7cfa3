#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/RecentEntriesWalk.h"

namespace {

std::vector<long long> ids(long long from, long long to) {
    std::vector<long long> out;
    for (long long id = from; from <= to ? id <= to : id >= to; id += from <= to ? 1 : -1) out.push_back(id);
    return out;
}

struct Page {
    std::vector<long long> ids;
    std::size_t listed;
};

struct LookUpCase {
    std::string what;
    long long floor;
    PullWalk::Side side;  // as the list's pull learnt it
    std::vector<Page> pages;
    std::vector<long long> maxIDsAsked;  // before each page
    PullWalk::Side learnt;
};

// Each case's pages all but the last say "next", the last "ended": the
// look-up reads every id above the floor and stops there, under either
// reading of max_id, known or learnt, however long the list below.
TEST(RecentEntriesWalkTest, ReadsEveryIdAboveTheFloorAndStopsThere) {
    using Side = PullWalk::Side;
    const std::vector<LookUpCase> cases = {
        {"after, nothing new", 10'050, Side::After, {{{}, 0}}, {10'050}, Side::After},
        {"after, a page and a bit new", 10'050, Side::After, {{ids(10'051, 10'150), 100}, {ids(10'151, 10'160), 10}},
         {10'050, 10'150}, Side::After},
        // A full page that does not reach past what was read is no progress:
        // asked again, it would come back the same until the page cap.
        {"after, a full page again that does not move past what was read", 10'050, Side::After,
         {{ids(10'051, 10'150), 100}, {ids(10'051, 10'150), 100}}, {10'050, 10'150}, Side::After},
        {"not known, learnt as after, then a full page going back", 10'050, Side::Unknown,
         {{ids(1, 100), 100}, {ids(10'051, 10'150), 100}, {ids(10'001, 10'100), 100}}, {0, 10'050, 10'150},
         Side::After},
        {"before, nothing new: the newest page is below the floor", 10'050, Side::Before,
         {{ids(10'050, 9'951), 100}}, {0}, Side::Before},
        {"before, new entries down to the floor", 10'050, Side::Before,
         {{ids(10'200, 10'101), 100}, {ids(10'100, 10'001), 100}}, {0, 10'101}, Side::Before},
        {"not known, a short list is one page either way", 40, Side::Unknown, {{ids(1, 42), 42}}, {0}, Side::Unknown},
        {"not known, read as after: the oldest page, then above the floor", 10'050, Side::Unknown,
         {{ids(1, 100), 100}, {ids(10'051, 10'052), 2}}, {0, 10'050}, Side::After},
        {"not known, read as after, nothing new", 10'050, Side::Unknown, {{ids(1, 100), 100}, {{}, 0}}, {0, 10'050},
         Side::Unknown},
        {"not known, read as before, nothing new", 10'050, Side::Unknown,
         {{ids(10'050, 9'951), 100}, {ids(10'049, 9'950), 100}}, {0, 10'050}, Side::Before},
        {"not known, read as before, new entries past a page", 10'050, Side::Unknown,
         {{ids(10'300, 10'201), 100}, {ids(10'049, 9'950), 100}, {ids(10'200, 10'101), 100},
          {ids(10'100, 10'001), 100}},
         {0, 10'050, 10'201, 10'101}, Side::Before},
        // Under "before", max_id = floor lists what lies below it: nothing,
        // when the floor is the oldest entry; the newest page held ids above
        // it, which under "after" the second answer would list again.
        {"not known, read as before, nothing below the floor, new entries past a page", 1, Side::Unknown,
         {{ids(300, 201), 100}, {{}, 0}, {ids(200, 101), 100}, {ids(100, 1), 100}}, {0, 1, 201, 101}, Side::Before},
        {"no floor: the whole list, as a pull reads it", 0, Side::Unknown,
         {{ids(1, 100), 100}, {ids(101, 130), 30}}, {0, 100}, Side::After},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecentEntriesWalk walk(c.floor, c.side);
        for (std::size_t i = 0; i < c.pages.size(); ++i) {
            EXPECT_EQ(walk.nextMaxID(), c.maxIDsAsked.at(i)) << "page " << i;
            const auto step = walk.take(c.pages[i].ids, c.pages[i].listed, 100);
            if (i + 1 < c.pages.size()) ASSERT_EQ(step, PullWalk::Step::Next) << "page " << i;
            else EXPECT_EQ(step, PullWalk::Step::Ended) << "page " << i;
        }
        EXPECT_EQ(walk.side(), c.learnt);
    }
}

}  // namespace
