#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "standin/HistorySyncService.h"
#include "storage/DBSyncPulledMark.h"
#include "storage/DatabaseQueue.h"
#include "storage/VLSyncTest.h"
#include "support/AnswersHandled.h"
#include "support/RealTimeBound.h"

namespace {

using standin::HistorySyncService;

constexpr const char* kGet = HistorySyncService::kGetPath;

// How the pages of a list are followed: only while they move on, resumed
// where they stopped, and stored off the main thread.
class VLSyncUtilsPagingTest : public synctest::VLSyncTest {
protected:
    std::vector<std::string> maxIDsAsked() const {
        std::vector<std::string> asked;
        for (const auto& request : server.requestsTo(kGet)) asked.push_back(request.queryValue("max_id").value_or(""));
        return asked;
    }
    long long rows(const std::string& where = "1") {
        return count(VelmoDatabase::path(), "SELECT count(*) FROM history2m WHERE userid = 'u42' AND " + where);
    }
    // One start's pulls of the lists not yet pulled, to their end.
    // A hundred pages on a loaded machine take their time.
    void startPulls() {
        VLSyncUtils::pullListsNotYetPulled();
        ASSERT_TRUE(pumpUntil([] { return !VLSyncUtils::isPulling(); }, testsupport::realTimeBound(180.0)));
        settle();
    }
    void markOtherListsPulled() {
        ASSERT_TRUE(DBSyncPulledMark::mark(kUser, "auto_search"));
        ASSERT_TRUE(DBSyncPulledMark::mark(kUser, "download"));
    }
};

// A list whose every page is full of new ids: one start asks the cap's
// number of pages and no more; the next start goes on past the last page
// read, not from the start, and stores no entry twice.
TEST_F(VLSyncUtilsPagingTest, AListWithoutEndIsAskedTheCapsPagesPerStartAndGoesOnWhereItStopped) {
    markOtherListsPulled();
    server.historySync().setPaging(HistorySyncService::Paging::Endless);
    startPulls();
    const auto firstStart = maxIDsAsked();
    ASSERT_EQ(firstStart.size(), 100u) << "the page cap";
    EXPECT_EQ(firstStart.front(), "0");
    EXPECT_EQ(firstStart.back(), "9900");
    EXPECT_EQ(rows(), 10000);
    EXPECT_FALSE(DBSyncPulledMark::isMarked(kUser, "active_search"));

    server.clearLog();
    startPulls();
    const auto secondStart = maxIDsAsked();
    ASSERT_EQ(secondStart.size(), 100u);
    EXPECT_EQ(secondStart.front(), "10000") << "goes on from where the first start stopped";
    EXPECT_EQ(rows(), 20000);
    EXPECT_EQ(rows("serverid > 0"), count(VelmoDatabase::path(),
                                          "SELECT count(DISTINCT serverid) FROM history2m WHERE userid = 'u42'"));
}

// A service that answers the ids before max_id, newest first: the walk
// learns it from the second page, reads the list down to its end once, and
// no later start asks again.
TEST_F(VLSyncUtilsPagingTest, AServiceThatReadsMaxIdAsBeforeIsReadToItsEndOnce) {
    markOtherListsPulled();
    server.historySync().setPaging(HistorySyncService::Paging::Before);
    std::vector<long long> ids;
    for (int i = 0; i < 250; ++i)
        ids.push_back(server.historySync().addEntry(kUser, "active_search", "b" + std::to_string(i),
                                                    std::to_string(1600000000 + i)));
    startPulls();
    EXPECT_EQ(maxIDsAsked(), (std::vector<std::string>{"0", std::to_string(ids[249]), std::to_string(ids[149]),
                                                       std::to_string(ids[49])}));
    EXPECT_EQ(rows(), 250);
    EXPECT_EQ(rows("serverid > 0"), 250);
    EXPECT_TRUE(DBSyncPulledMark::isMarked(kUser, "active_search"));

    server.clearLog();
    startPulls();
    startPulls();
    EXPECT_TRUE(server.requestsTo(kGet).empty()) << "not asked again at every start";
}

// The same service cut off part way (the program ended): the next start
// goes on down from the lowest id read.
TEST_F(VLSyncUtilsPagingTest, AWalkDownCutShortGoesOnDownAtTheNextStart) {
    markOtherListsPulled();
    server.historySync().setPaging(HistorySyncService::Paging::Before);
    std::vector<long long> ids;
    for (int i = 0; i < 250; ++i)
        ids.push_back(server.historySync().addEntry(kUser, "active_search", "b" + std::to_string(i),
                                                    std::to_string(1600000000 + i)));
    // The third page is refused.
    std::atomic<int> asked = 0;
    server.setAnswerMutator([&](const standin::LoggedRequest& request, standin::Answer answer) {
        if (request.path == kGet && ++asked == 3) return standin::Answer::refusal("busy");
        return answer;
    });
    startPulls();
    EXPECT_EQ(rows(), 101) << "the newest page and the one id the second page added";
    EXPECT_FALSE(DBSyncPulledMark::isMarked(kUser, "active_search"));
    server.setAnswerMutator(nullptr);

    server.clearLog();
    startPulls();
    EXPECT_EQ(maxIDsAsked(), (std::vector<std::string>{std::to_string(ids[149]), std::to_string(ids[49])}));
    EXPECT_EQ(rows(), 250);
    EXPECT_TRUE(DBSyncPulledMark::isMarked(kUser, "active_search"));
}

// A page whose position the store refuses to write (a full disk) is rolled
// back whole, and the walk stops there instead of going on from a position
// that was never kept: the next start asks that page again.
TEST_F(VLSyncUtilsPagingTest, APageWhosePositionCannotBeWrittenEndsTheWalkAndIsAskedAgain) {
    markOtherListsPulled();
    server.historySync().setPaging(HistorySyncService::Paging::Endless);
    // The first page's position is kept; any later one is refused. The
    // program runs no trigger it did not make: the test's own is let run on
    // the open connection.
    ASSERT_TRUE(VelmoDatabase::queue()->inDatabase([](SQLite::Database& db) {
        sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
        db.exec("CREATE TRIGGER full_disk BEFORE INSERT ON sync_pull_position "
                "WHEN (SELECT count(*) FROM history2m) > 100 BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    }));
    startPulls();
    EXPECT_EQ(maxIDsAsked(), (std::vector<std::string>{"0", "100"})) << "the walk went on past a page not kept";
    EXPECT_EQ(rows(), 100) << "the refused page's rows were kept";
    EXPECT_FALSE(DBSyncPulledMark::isMarked(kUser, "active_search"));

    server.clearLog();
    startPulls();
    EXPECT_EQ(maxIDsAsked(), (std::vector<std::string>{"100"})) << "asked again where the kept position is";
    EXPECT_EQ(rows(), 100);
}

// The answer is stored on the database's own thread: while that thread is
// busy, the main loop goes on turning, and the rows come once it is free.
TEST_F(VLSyncUtilsPagingTest, APageIsStoredWithoutHoldingTheMainThread) {
    server.historySync().addEntry(kUser, "active_search", "p1", "1600000000");
    server.hold(kGet);
    VLSyncUtils::pullManualHistory();
    ASSERT_TRUE(server.waitUntilHeld(kGet));
    // The database's thread is busy when the answer comes.
    std::atomic<bool> release = false;
    std::atomic<bool> holding = false;
    std::atomic<bool> started = false;
    std::thread holder([&] {
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database&) {
            holding = true;
            started = true;
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::duration<double>(testsupport::realTimeBound(10.0));
            while (!release && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            holding = false;
        });
    });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server.release(kGet);
    const bool answered = pumpUntil([&] { return testsupport::answersHandled(server, kGet, 1); });
    bool turned = false;
    platform::DispatchQueue::main()->async([&] { turned = holding.load(); });
    const bool loopTurned = pumpUntil([&] { return turned; }, 2.0);
    release = true;
    holder.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(loopTurned) << "the main loop waited for the database";
    settle();
    EXPECT_EQ(rows("serverid > 0"), 1);
    EXPECT_TRUE(DBSyncPulledMark::isMarked(kUser, "active_search"));
}

}  // namespace
