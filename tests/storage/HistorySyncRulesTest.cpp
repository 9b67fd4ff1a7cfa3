#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include <SQLiteCpp/Statement.h>

#include "standin/HistorySyncService.h"
#include "storage/DBSyncPulledMark.h"
#include "storage/DatabaseQueue.h"
#include "storage/VLSyncTest.h"
#include "support/RealTimeBound.h"

namespace {

using Op = VLSyncUtils::Operation;
using standin::HistorySyncService;

constexpr const char* kGet = HistorySyncService::kGetPath;
constexpr const char* kDelete = HistorySyncService::kDeletePath;
constexpr const char* kType = "active_search";

// The history sync's rules on what a look-up must have read before a delete
// names a song, and on what a second listing of a held entry does to its row.
class HistorySyncRulesTest : public synctest::VLSyncTest {
protected:
    HistorySyncService& service() { return server.historySync(); }
    // A row of the user as a pull kept it: the service's entry id, its song
    // and time, and whether it is shown, removed here or its removal confirmed.
    long long heldRow(long long serverID, const std::string& song, const std::string& time, int removed) {
        long long id = 0;
        EXPECT_TRUE(VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
            SQLite::Statement stmt(db, "INSERT INTO history2m (time, path, result, recognized, removed, serverid, "
                                       "userid) VALUES (?, '', ?, 1, ?, ?, 'u42')");
            stmt.bind(1, time);
            stmt.bind(2, oneSong(song));
            stmt.bind(3, removed);
            stmt.bind(4, static_cast<std::int64_t>(serverID));
            stmt.exec();
            id = db.getLastInsertRowid();
        }));
        return id;
    }
    long long column(long long id, const std::string& name) {
        return count(VelmoDatabase::path(), "SELECT " + name + " FROM history2m WHERE id = " + std::to_string(id));
    }
    long long shownRowsOf(const std::string& song) {
        return count(VelmoDatabase::path(), "SELECT count(*) FROM history2m WHERE userid = 'u42' AND removed = 0 AND "
                                            "result LIKE '%\"" + song + "\"%'");
    }
    std::size_t entriesOf(const std::string& song) {
        std::size_t n = 0;
        for (const auto& entry : service().entries(kUser, kType)) n += entry.md5sum == song;
        return n;
    }
    void waitForTheList() {
        ASSERT_TRUE(pumpUntil(
            [] {
                return !VLSyncUtils::isInFlight(Op::PushManual) && !VLSyncUtils::isInFlight(Op::DeleteManual) &&
                       !VLSyncUtils::isPulling();
            },
            testsupport::realTimeBound(60.0)));
        settle();
    }
};

// The list was never read to its end, and the service lists "before": an
// older recognition of the song removed here lies below every id held, more
// than a page down. The delete's look-up reads the list to its end first,
// finds it, and keeps the song: no delete goes out, and the service keeps
// the older entry.
TEST_F(HistorySyncRulesTest, ALookUpOnAListNeverReadToItsEndFindsAnOlderEntryOfTheSong) {
    service().setPaging(HistorySyncService::Paging::Before);
    service().addEntry(kUser, kType, "x", "1500000000");
    for (int i = 0; i < 150; ++i) service().addEntry(kUser, kType, "f" + std::to_string(i), std::to_string(1600000000 + i));
    const auto newest = service().addEntry(kUser, kType, "x", "1700000000");
    heldRow(newest, "x", "1700000000", 1);
    ASSERT_FALSE(DBSyncPulledMark::isMarked(kUser, kType));

    VLSyncUtils::deleteManualHistory();
    waitForTheList();
    EXPECT_EQ(server.requestCount(kDelete), 0u) << "the song's delete would take the older entry";
    EXPECT_EQ(entriesOf("x"), 2u);
    EXPECT_EQ(shownRowsOf("x"), 1) << "the older recognition is kept here";
    EXPECT_TRUE(DBSyncPulledMark::isMarked(kUser, kType));
}

// A pull of the list is on its way when the delete's look-up begins, and a
// recognition of the removed song arrives on the service (another computer)
// after that pull's page was read: the look-up reads afresh once the pull
// ends, finds it, and keeps the song.
TEST_F(HistorySyncRulesTest, ALookUpThatMeetsAPullOnItsWayReadsAfreshAfterIt) {
    const auto held = service().addEntry(kUser, kType, "y", "1600000000");
    heldRow(held, "y", "1600000000", 1);
    ASSERT_TRUE(DBSyncPulledMark::mark(kUser, kType));
    std::atomic<bool> arrived = false;
    // Arrives once the pull's page has been read.
    server.setAnswerMutator([&](const standin::LoggedRequest& request, standin::Answer answer) {
        if (request.path == kGet && !arrived.exchange(true)) service().addEntry(kUser, kType, "y", "1700000000");
        return answer;
    });
    server.hold(kGet);
    VLSyncUtils::pullManualHistory();
    ASSERT_TRUE(server.waitUntilHeld(kGet));
    VLSyncUtils::deleteManualHistory();
    server.release(kGet);
    waitForTheList();
    server.setAnswerMutator(nullptr);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(server.requestCount(kDelete), 0u) << "the song's delete would take the new recognition";
    EXPECT_EQ(entriesOf("y"), 2u);
    EXPECT_EQ(shownRowsOf("y"), 1) << "the new recognition is kept here";
    EXPECT_GE(server.requestCount(kGet), 2u) << "the look-up asked after the pull";
}

// A look-up that fails, whether its first page or a later one, sends no
// delete: what the service holds of the song is not known.
TEST_F(HistorySyncRulesTest, ADeleteNeverGoesOutAfterAFailedLookUp) {
    const auto held = service().addEntry(kUser, kType, "z", "1600000000");
    const auto row = heldRow(held, "z", "1600000000", 1);
    ASSERT_TRUE(DBSyncPulledMark::mark(kUser, kType));
    for (const auto& failure : failureCases()) {
        SCOPED_TRACE(failure.what);
        resetServerPath(kGet);
        failure.apply(server, kGet);
        VLSyncUtils::deleteManualHistory();
        waitForTheList();
        EXPECT_EQ(server.requestCount(kDelete), 0u);
        EXPECT_EQ(column(row, "removed"), 1) << "still owed";
    }
    resetServerPath(kGet);
    VLSyncUtils::deleteManualHistory();
    waitForTheList();
    EXPECT_EQ(server.requestCount(kDelete), 1u) << "once the look-up reads";
    EXPECT_EQ(column(row, "removed"), 2);
}

// What the service lists again of a row held under an id: a row that has
// its id keeps the first one when an entry equal in song and time is listed
// under another, and a row whose removal was confirmed, listed again under
// its own id, owes its removal again (the service still holds it).
TEST_F(HistorySyncRulesTest, AnEntryListedAgainKeepsItsRowsFirstIdAndMakesAConfirmedRemovalOwed) {
    const auto first = service().addEntry(kUser, kType, "a", "1600000001.250000");
    VLSyncUtils::pullManualHistory();
    waitForTheList();
    const auto row = count(VelmoDatabase::path(), "SELECT id FROM history2m WHERE serverid = " + std::to_string(first));
    ASSERT_GT(row, 0);
    const auto second = service().addEntry(kUser, kType, "a", "1600000001.250000");
    ASSERT_NE(second, first);
    const auto confirmedID = service().addEntry(kUser, kType, "r", "1600000002");
    const auto confirmed = heldRow(confirmedID, "r", "1600000002", 2);
    VLSyncUtils::pullManualHistory();
    waitForTheList();
    EXPECT_EQ(column(row, "serverid"), first) << "keeps the id it was first listed under";
    EXPECT_EQ(count(VelmoDatabase::path(), "SELECT count(*) FROM history2m WHERE result LIKE '%\"a\"%'"), 1);
    EXPECT_EQ(column(confirmed, "removed"), 1) << "listed again under its own id: owed again";
    EXPECT_EQ(column(confirmed, "serverid"), confirmedID);
}

}  // namespace
