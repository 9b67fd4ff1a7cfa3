#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/HistorySyncService.h"
#include "storage/DBSyncPullPosition.h"
#include "storage/DBSyncPulledMark.h"
#include "storage/DatabaseQueue.h"
#include "storage/VLSyncTest.h"
#include "support/AnswersHandled.h"
#include "support/RealTimeBound.h"

namespace {

using Op = VLSyncUtils::Operation;
using standin::HistorySyncService;

constexpr const char* kGet = HistorySyncService::kGetPath;
constexpr const char* kUpdate = HistorySyncService::kUpdatePath;
constexpr const char* kDelete = HistorySyncService::kDeletePath;
constexpr const char* kType = "active_search";

// The moves of a history row's state that meet another party: the service's
// answer held or lost, a service that lists one push twice, a list longer
// than a start's pages under either reading of max_id.
class HistoryRowStatesTest : public synctest::VLSyncTest {
protected:
    // A manual recognition of the song answered at the given time; its row id.
    long long recognize(const std::string& song, double at) {
        clock->setSecondsSince1970(at);
        VelmoDatabase::addToHistory(kManual, "", oneSong(song));
        return count(VelmoDatabase::path(), "SELECT max(id) FROM history2m");
    }
    long long column(long long id, const std::string& name) {
        return count(VelmoDatabase::path(), "SELECT " + name + " FROM history2m WHERE id = " + std::to_string(id));
    }
    long long rows(const std::string& where) {
        return count(VelmoDatabase::path(), "SELECT count(*) FROM history2m WHERE userid = 'u42' AND " + where);
    }
    std::size_t entriesOf(const std::string& song) {
        std::size_t n = 0;
        for (const auto& entry : server.historySync().entries(kUser, kType)) n += entry.md5sum == song;
        return n;
    }
    void remove(long long id) {
        ASSERT_TRUE(VelmoDatabase::markHistoryRemovedInTable(kManual, id, 1));
        VLSyncUtils::deleteManualHistory();
    }
    // Until no push, delete or pull of the history is on its way.
    void waitForTheList() {
        ASSERT_TRUE(pumpUntil(
            [] {
                return !VLSyncUtils::isInFlight(Op::PushManual) && !VLSyncUtils::isInFlight(Op::DeleteManual) &&
                       !VLSyncUtils::isPulling();
            },
            testsupport::realTimeBound(120.0)));
        settle();
    }
    void pullToItsEnd() {
        VLSyncUtils::pullManualHistory();
        waitForTheList();
        ASSERT_TRUE(DBSyncPulledMark::isMarked(kUser, kType));
    }
};

// A removal made while the row's push waits for its answer waits for it too:
// sent first, the delete would find nothing and the push land after it. The
// answer sends it. With a pulled row of the same song removed as well, the
// song's delete waits just the same.
TEST_F(HistoryRowStatesTest, ARemovalWaitsForTheAnswerOfItsRecognitionsPush) {
    for (const bool withPulledRow : {false, true}) {
        SCOPED_TRACE(withPulledRow ? "with a pulled row of the song removed too" : "the pushed row alone");
        const std::string song = withPulledRow ? "s2" : "s1";
        if (withPulledRow) server.historySync().addEntry(kUser, kType, song, "1600000000.5");
        pullToItsEnd();
        const auto deletes = server.requestCount(kDelete);
        const auto row = recognize(song, withPulledRow ? 1'700'000'200.0 : 1'700'000'100.0);
        server.hold(kUpdate);
        VLSyncUtils::pushManualHistory();
        ASSERT_TRUE(heldWhileTurning(kUpdate));
        ASSERT_EQ(column(row, "serverid"), -2);

        if (withPulledRow)
            for (const auto& shown : VelmoDatabase::getAllDisplayableHistorys(kManual))
                if (shown->serverID > 0 && shown->tracks.at(0).md5 == song)
                    ASSERT_TRUE(VelmoDatabase::markHistoryRemovedInTable(kManual, shown->historyID, 1));
        remove(row);
        pumpUntil([] { return false; }, 0.3);
        EXPECT_EQ(server.requestCount(kDelete), deletes) << "no delete while the push has no answer";

        server.release(kUpdate);
        waitForTheList();
        EXPECT_EQ(server.requestCount(kDelete), deletes + 1) << "the push's answer sent it";
        EXPECT_EQ(entriesOf(song), 0u) << "the service keeps none";
        EXPECT_EQ(column(row, "removed"), 2);
    }
}

// A look-up that fails before a push pushes nothing, and the rows whose
// answer was lost stay so; the next push (not only the next start) looks
// again and sends the ones that never arrived, once.
TEST_F(HistoryRowStatesTest, APushLooksForRowsWhoseAnswerWasLostAndAFailedLookUpPushesNothing) {
    pullToItsEnd();
    const auto lost = recognize("lost", 1'700'000'100.0);
    server.fail(kUpdate, standin::Failure::Drop, 1);  // never arrived
    VLSyncUtils::pushManualHistory();
    waitForTheList();
    ASSERT_EQ(column(lost, "serverid"), -2);
    ASSERT_EQ(entriesOf("lost"), 0u);

    server.fail(kGet, standin::Failure::ServerError, 1);
    const auto pushes = server.requestCount(kUpdate);
    VLSyncUtils::pushManualHistory();
    waitForTheList();
    EXPECT_EQ(server.requestCount(kUpdate), pushes) << "a failed look-up pushes nothing";
    EXPECT_EQ(column(lost, "serverid"), -2);

    const auto next = recognize("next", 1'700'000'200.0);
    VLSyncUtils::pushManualHistory();
    waitForTheList();
    EXPECT_EQ(server.requestCount(kUpdate), pushes + 1) << "one push takes both";
    EXPECT_EQ(column(lost, "serverid"), -1);
    EXPECT_EQ(column(next, "serverid"), -1);
    EXPECT_EQ(entriesOf("lost"), 1u);
    EXPECT_EQ(entriesOf("next"), 1u);
}

// The service lists one recognition twice (a push sent twice): every pull
// keeps it as the one row it is, removed stays removed, and a removal the
// service confirmed while it still lists the recognition is owed again.
// Two recognitions of one song at different times stay two rows.
TEST_F(HistoryRowStatesTest, ARecognitionTheServiceListsTwiceIsOneRow) {
    auto& service = server.historySync();
    // Listed twice before this computer held it.
    service.addEntry(kUser, kType, "a", "1600000001.250000");
    service.addEntry(kUser, kType, "a", "1600000001.250000");
    // Two real recognitions of one song.
    service.addEntry(kUser, kType, "b", "1600000002.000000");
    service.addEntry(kUser, kType, "b", "1600000003.000000");
    pullToItsEnd();
    EXPECT_EQ(rows("result LIKE '%\"a\"%'"), 1);
    EXPECT_EQ(rows("result LIKE '%\"b\"%'"), 2);

    // Pushed from here, then listed a second time.
    const auto pushed = recognize("c", 1'700'000'100.0);
    VLSyncUtils::pushManualHistory();
    waitForTheList();
    ASSERT_EQ(column(pushed, "serverid"), -1);
    service.addEntry(kUser, kType, "c", "1700000100.000000");
    // Removed here, then listed a second time.
    service.addEntry(kUser, kType, "d", "1600000004.000000");
    VLSyncUtils::pullManualHistory();
    waitForTheList();
    const auto removedRow = count(VelmoDatabase::path(), "SELECT id FROM history2m WHERE result LIKE '%\"d\"%'");
    ASSERT_TRUE(VelmoDatabase::markHistoryRemovedInTable(kManual, removedRow, 1));
    service.addEntry(kUser, kType, "d", "1600000004.000000");
    // A later pull meets every second listing.
    VLSyncUtils::pullManualHistory();
    waitForTheList();
    EXPECT_EQ(rows("result LIKE '%\"a\"%'"), 1);
    EXPECT_EQ(rows("result LIKE '%\"b\"%'"), 2);
    EXPECT_EQ(rows("result LIKE '%\"c\"%'"), 1);
    EXPECT_GT(column(pushed, "serverid"), 0);
    EXPECT_EQ(rows("result LIKE '%\"d\"%'"), 1);
    EXPECT_EQ(column(removedRow, "removed"), 1) << "removed stays removed";
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys(kManual).size(), 4u);
}

// The delete was confirmed, and a push of the recognition still on its way
// (from a run that ended) lands after it: the next pull that lists it makes
// the removal owed again, and it goes out.
TEST_F(HistoryRowStatesTest, ARemovalConfirmedBeforeALatePushLandedIsSentAgain) {
    pullToItsEnd();
    const auto row = recognize("late", 1'700'000'100.0);
    VLSyncUtils::pushManualHistory();
    waitForTheList();
    remove(row);
    waitForTheList();
    ASSERT_EQ(column(row, "removed"), 2);
    ASSERT_EQ(entriesOf("late"), 0u);
    const auto deletes = server.requestCount(kDelete);

    server.historySync().addEntry(kUser, kType, "late", "1700000100.000000");  // the earlier run's push lands
    // A sign-in's steps: its pulls, then what is owed.
    VLSyncUtils::pullManualHistory();
    waitForTheList();
    EXPECT_EQ(column(row, "removed"), 1) << "owed again";
    EXPECT_TRUE(VelmoDatabase::getAllDisplayableHistorys(kManual).empty()) << "and not shown";
    VLSyncUtils::sendWhatIsOwed();
    waitForTheList();
    EXPECT_EQ(server.requestCount(kDelete), deletes + 1);
    EXPECT_EQ(entriesOf("late"), 0u);
    EXPECT_EQ(column(row, "removed"), 2);
}

// A list longer than a start's pages, under either reading of max_id: the
// look-up before a push reads only what lies above the ids held. The push
// that arrived takes its id and is not sent again; the one that never
// arrived goes out; later pushes ask nothing.
TEST_F(HistoryRowStatesTest, TheLookUpReadsOnlyWhatIsNewUnderEitherReadingWhateverTheListsLength) {
    struct Case {
        std::string tag;
        HistorySyncService::Paging paging;
        PullWalk::Side kept;  // as the list's pull learnt it
        double at;
        std::size_t gets;  // the look-up's requests
    };
    using Paging = HistorySyncService::Paging;
    using Side = PullWalk::Side;
    // Not known: the first page, then one from the highest id held.
    const std::vector<Case> cases{{"after-", Paging::After, Side::Unknown, 1'700'000'100.0, 2},
                                  {"after-known-", Paging::After, Side::After, 1'700'000'200.0, 1},
                                  {"before-", Paging::Before, Side::Unknown, 1'700'000'300.0, 2},
                                  {"before-known-", Paging::Before, Side::Before, 1'700'000'400.0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string& tag = c.tag;
        server.historySync().setPaging(c.paging);
        // Held here as a list read to its end: its newest entry, and the mark.
        long long newest = 0;
        for (int i = 0; i < 10'050; ++i)
            newest = server.historySync().addEntry(kUser, kType, tag + std::to_string(i), std::to_string(1500000000 + i));
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
            db.exec("DELETE FROM sync_pull_position");
            SQLite::Statement stmt(db, "INSERT INTO history2m (time, path, result, recognized, removed, serverid, "
                                       "userid) VALUES ('1500010049', '', ?, 1, 0, ?, 'u42')");
            stmt.bind(1, oneSong(tag + "10049"));
            stmt.bind(2, static_cast<std::int64_t>(newest));
            stmt.exec();
            if (c.kept != Side::Unknown)
                DBSyncPullPosition::save(kUser, kType, PullWalk::resumed(1, newest, c.kept, true), db);
        });
        ASSERT_TRUE(DBSyncPulledMark::mark(kUser, kType));

        const auto arrived = recognize(tag + "arrived", c.at);
        server.fail(kUpdate, standin::Failure::DropAfterWork, 1);
        VLSyncUtils::pushManualHistory();
        waitForTheList();
        // Sent, and lost on the way there.
        const auto lost = recognize(tag + "lost", c.at + 1);
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
            db.exec("UPDATE history2m SET serverid = -2 WHERE id = " + std::to_string(lost));
        });
        ASSERT_EQ(column(arrived, "serverid"), -2);
        ASSERT_EQ(column(lost, "serverid"), -2);

        server.clearLog();
        VLSyncUtils::sendWhatIsOwed();
        waitForTheList();
        EXPECT_EQ(server.requestCount(kGet), c.gets) << "the pages of what is new, not of the list";
        EXPECT_GT(column(arrived, "serverid"), 0) << "found: it takes its id";
        EXPECT_EQ(column(lost, "serverid"), -1) << "never arrived: pushed";
        EXPECT_EQ(entriesOf(tag + "arrived"), 1u);
        EXPECT_EQ(entriesOf(tag + "lost"), 1u);
        EXPECT_EQ(server.requestCount(kUpdate), 1u);

        server.clearLog();
        VLSyncUtils::sendWhatIsOwed();
        waitForTheList();
        EXPECT_EQ(server.requestCount(kGet), 0u) << "nothing left to look for";
        EXPECT_EQ(server.requestCount(kUpdate), 0u);
    }
}

// A list read as "before" whose pull learnt nothing of its reading (it was
// one short page), the floor its oldest entry; another computer pushed more
// than a page since. The look-up reads down from the newest page to the
// floor: the push whose answer was lost is found there and not sent again.
TEST_F(HistoryRowStatesTest, TheLookUpReadsDownToAFloorThatIsTheOldestEntry) {
    server.historySync().setPaging(HistorySyncService::Paging::Before);
    server.historySync().addEntry(kUser, kType, "first", "1600000000");
    pullToItsEnd();
    const auto lost = recognize("lost", 1'700'000'100.0);
    server.fail(kUpdate, standin::Failure::DropAfterWork, 1);
    VLSyncUtils::pushManualHistory();
    waitForTheList();
    ASSERT_EQ(column(lost, "serverid"), -2);
    ASSERT_EQ(entriesOf("lost"), 1u);
    for (int i = 0; i < 150; ++i)
        server.historySync().addEntry(kUser, kType, "other" + std::to_string(i), std::to_string(1700000200 + i));

    server.clearLog();
    VLSyncUtils::pushManualHistory();
    waitForTheList();
    EXPECT_EQ(entriesOf("lost"), 1u) << "found, not pushed a second time";
    EXPECT_GT(column(lost, "serverid"), 0);
    EXPECT_EQ(rows("removed = 0"), 152) << "every entry of the other computer is held";
    EXPECT_EQ(server.requestCount(kGet), 3u) << "the newest page, below the floor, the page down to it";
}

// A look-up read as "before" that fails after its newest page: the entries
// between the floor and that page are still read by the next one. The push
// whose answer was lost lies there: found, not sent again.
TEST_F(HistoryRowStatesTest, ALookUpThatFailsAfterTheNewestPageLeavesNoGap) {
    server.historySync().setPaging(HistorySyncService::Paging::Before);
    for (int i = 0; i < 120; ++i)
        server.historySync().addEntry(kUser, kType, "first" + std::to_string(i), std::to_string(1600000000 + i));
    pullToItsEnd();
    const auto lost = recognize("lost", 1'700'000'100.0);
    server.fail(kUpdate, standin::Failure::DropAfterWork, 1);
    VLSyncUtils::pushManualHistory();
    waitForTheList();
    ASSERT_EQ(column(lost, "serverid"), -2);
    for (int i = 0; i < 150; ++i)
        server.historySync().addEntry(kUser, kType, "other" + std::to_string(i), std::to_string(1700000200 + i));

    // Every page of the list but its newest fails.
    server.setAnswerMutator([](const standin::LoggedRequest& request, standin::Answer answer) {
        if (request.path == kGet && request.queryValue("max_id").value_or("0") != "0") answer.status = 500;
        return answer;
    });
    VLSyncUtils::pushManualHistory();
    waitForTheList();
    ASSERT_EQ(column(lost, "serverid"), -2) << "not read up to the floor: still unknown";
    ASSERT_EQ(entriesOf("lost"), 1u);

    server.setAnswerMutator(nullptr);
    VLSyncUtils::pushManualHistory();
    waitForTheList();
    EXPECT_EQ(entriesOf("lost"), 1u) << "found, not pushed a second time";
    EXPECT_GT(column(lost, "serverid"), 0);
    EXPECT_EQ(rows("removed = 0"), 271) << "every entry of the other computer is held";
}

// A service whose pages, read down, are each padded to 7 MB: the look-up
// holds no more than its bound of them before the page that reaches the ids
// held, and ends unread; nothing is pushed and nothing of it is kept.
TEST_F(HistoryRowStatesTest, ALookUpHoldsBoundedAnswersBeforeItReachesTheIdsHeld) {
    server.historySync().setPaging(HistorySyncService::Paging::Before);
    server.historySync().addEntry(kUser, kType, "first", "1600000000");
    pullToItsEnd();
    const auto lost = recognize("lost", 1'700'000'100.0);
    server.fail(kUpdate, standin::Failure::DropAfterWork, 1);
    VLSyncUtils::pushManualHistory();
    waitForTheList();
    ASSERT_EQ(column(lost, "serverid"), -2);
    for (int i = 0; i < 250; ++i)
        server.historySync().addEntry(kUser, kType, "other" + std::to_string(i), std::to_string(1700000200 + i));

    server.setAnswerMutator([](const standin::LoggedRequest& request, standin::Answer answer) {
        if (request.path == kGet) answer.body += std::string(7 * 1000 * 1000, ' ');
        return answer;
    });
    const auto pushes = server.requestCount(kUpdate);
    VLSyncUtils::pushManualHistory();
    waitForTheList();
    server.setAnswerMutator(nullptr);
    EXPECT_EQ(server.requestCount(kUpdate), pushes) << "not read: nothing pushed";
    EXPECT_EQ(column(lost, "serverid"), -2);
    EXPECT_EQ(rows("removed = 0"), 2) << "nothing of the pages held back is kept";
}

// The user signs out (another signs in) while the look-up before his push
// is on its way: the look-up's end pushes nothing for anyone, and his rows
// wait for his next push or start.
TEST_F(HistoryRowStatesTest, ALookUpThatEndsAfterASignOutPushesNothing) {
    pullToItsEnd();
    const auto lost = recognize("lost", 1'700'000'100.0);
    server.fail(kUpdate, standin::Failure::Drop, 1);
    VLSyncUtils::pushManualHistory();
    waitForTheList();
    ASSERT_EQ(column(lost, "serverid"), -2);
    const auto pushes = server.requestCount(kUpdate);

    server.hold(kGet);
    VLSyncUtils::pushManualHistory();
    ASSERT_TRUE(server.waitUntilHeld(kGet));
    server.historySync().addUser("u43", "t43");
    VLSyncUtils::setCurrentUserProvider([] { return std::optional<VLSyncUser>(VLSyncUser{"u43", "t43"}); });
    server.release(kGet);
    waitForTheList();
    EXPECT_EQ(server.requestCount(kUpdate), pushes) << "nothing pushed";
    EXPECT_EQ(column(lost, "serverid"), -2) << "his row waits";
}

}  // namespace
