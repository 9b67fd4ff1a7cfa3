/*
 * Checks PullWalk, which reads pages of ids and returns a Step (Next or Ended), plus the max_id to
 * send before the next page. It works out from the ids whether the list answers after or before
 * max_id. The first test runs each case's pages in order; the second rebuilds a walk from its
 * saved state and continues it.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "storage/PullWalk.h"

namespace {

// Builds an inclusive run of ids that counts up or down, so ids(250, 151) gives 100 ids in falling
// order.
std::vector<long long> ids(long long from, long long to) {
    std::vector<long long> out;
    for (long long id = from; from <= to ? id <= to : id >= to; id += from <= to ? 1 : -1) out.push_back(id);
    return out;
}

struct Page {
    std::vector<long long> ids;
    // This is how many entries the answer listed, which can exceed the readable ids: {{}, 100} is
    // a full page with nothing readable. A page is full when this equals the 100 passed to take.
    std::size_t listed;
};

struct WalkCase {
    std::string what;
    long long start;
    std::vector<Page> pages;
    std::vector<long long> maxIDsAsked;  // before each page
    // The step expected after the final page.
    PullWalk::Step last;
};

// Each case feeds its pages in order: every page but the last must say
// "next"; the max_id sent before each one and the last page's step are
// checked.
TEST(PullWalkTest, FollowsOnlyPagesThatMovePastWhatWasRead) {
    // Tracing the fourth case: the page 250..151 is read with max_id 0, and 250 is sent next. The
    // page 249..150 lies below 250, which shows the list answers before max_id, so 150 and then 50
    // are sent. The short page 49..1 then ends the walk.
    const std::vector<WalkCase> cases = {
        {"one short page ends the list", 0, {{ids(1, 40), 40}}, {0}, PullWalk::Step::Ended},
        {"ids after max_id, page after page", 0,
         {{ids(1, 100), 100}, {ids(101, 200), 100}, {ids(201, 230), 30}}, {0, 100, 200}, PullWalk::Step::Ended},
        {"resumed from the highest id held", 500, {{ids(501, 600), 100}, {{}, 0}}, {500, 600}, PullWalk::Step::Ended},
        {"ids before max_id: the second page shows it, then the walk goes down", 0,
         {{ids(250, 151), 100}, {ids(249, 150), 100}, {ids(149, 50), 100}, {ids(49, 1), 49}}, {0, 250, 150, 50},
         PullWalk::Step::Ended},
        {"ids before the highest held", 300, {{ids(299, 200), 100}, {ids(199, 100), 100}}, {300, 200},
         PullWalk::Step::Next},
        {"the same full page again", 0, {{ids(1, 100), 100}, {ids(1, 100), 100}}, {0, 100}, PullWalk::Step::Ended},
        {"a full page going back after going on", 0, {{ids(1, 100), 100}, {ids(101, 200), 100}, {ids(1, 100), 100}},
         {0, 100, 200}, PullWalk::Step::Ended},
        {"a full page of nothing readable", 0, {{{}, 100}}, {0}, PullWalk::Step::Ended},
        {"a full page below the start, then one above it", 300,
         {{ids(200, 101), 100}, {ids(301, 400), 100}}, {300, 101}, PullWalk::Step::Ended},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto walk = PullWalk::from(c.start);
        for (std::size_t i = 0; i < c.pages.size(); ++i) {
            EXPECT_EQ(walk.nextMaxID(), c.maxIDsAsked.at(i)) << "page " << i;
            // The 100 is the page size; a page listing fewer entries counts as short.
            const auto step = walk.take(c.pages[i].ids, c.pages[i].listed, 100);
            if (i + 1 < c.pages.size()) ASSERT_EQ(step, PullWalk::Step::Next) << "page " << i;
            else EXPECT_EQ(step, c.last);
        }
    }
}

// A walk kept and taken up again goes on where it stopped, on its side.
TEST(PullWalkTest, AResumedWalkGoesOnWhereItStopped) {
    auto walk = PullWalk::from(0);
    ASSERT_EQ(walk.take(ids(250, 151), 100, 100), PullWalk::Step::Next);
    ASSERT_EQ(walk.take(ids(249, 150), 100, 100), PullWalk::Step::Next);
    // The walk is rebuilt from the saved low, high, side and readAny. After the two pages, low is
    // 150, so the next max_id is 150.
    auto again = PullWalk::resumed(walk.low(), walk.high(), walk.side(), walk.readAny());
    EXPECT_EQ(again.nextMaxID(), 150);
    EXPECT_EQ(again.take(ids(250, 151), 100, 100), PullWalk::Step::Ended) << "the newest page again is no progress";
}

}  // namespace
