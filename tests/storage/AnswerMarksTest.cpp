#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <SQLiteCpp/Statement.h>

#include "platform/dispatch/DispatchQueue.h"
#include "standin/HistorySyncService.h"
#include "storage/DBDownloadItem.h"
#include "storage/DatabaseQueue.h"
#include "storage/HistoryPushSteps.h"
#include "storage/VLSyncTest.h"
#include "support/AnswersHandled.h"
#include "support/RealTimeBound.h"
#include "support/ExcusedLongWaits.h"

namespace {

using Op = VLSyncUtils::Operation;
using standin::HistorySyncService;

constexpr const char* kUpdate = HistorySyncService::kUpdatePath;
constexpr const char* kDelete = HistorySyncService::kDeletePath;

// Keeps the main database's thread busy until released, the way a long
// transaction of another part of the program would.
class DatabaseHold {
public:
    DatabaseHold() {
        thread_ = std::thread([this] {
            VelmoDatabase::queue()->inDatabase([this](SQLite::Database&) {
                holding_ = true;
                const auto until = std::chrono::steady_clock::now() +
                                   std::chrono::duration<double>(testsupport::realTimeBound(20.0));
                while (!released_ && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                holding_ = false;
            });
        });
        while (!holding_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~DatabaseHold() { release(); }
    bool holding() const { return holding_; }
    void release() {
        released_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> holding_ = false;
    std::atomic<bool> released_ = false;
    std::thread thread_;
};

// What an answer marks in the lists is one transaction handed to the
// database's queue: the main thread neither writes row by row nor waits for
// it, and what the list does next comes after the marks.
class AnswerMarksTest : public synctest::VLSyncTest {
protected:
    long long rows(const std::string& where) {
        return count(VelmoDatabase::path(), "SELECT count(*) FROM history2m WHERE userid = 'u42' AND " + where);
    }
    // n answered recognitions of the user never pushed (a long offline use,
    // an old generation's import), written in one transaction.
    void recognitionsNeverPushed(int n, const std::string& songs = "h") {
        testsupport::ExcusedLongWaits setUp("the test's own rows, as a previous run left them");
        ASSERT_TRUE(VelmoDatabase::queue()->inTransaction([n, songs](SQLite::Database& db, bool&) {
            SQLite::Statement insert(db,
                                     "INSERT INTO history2m (time, path, result, recognized, removed, serverid, userid) "
                                     "VALUES (?, '', ?, 1, 0, 0, 'u42')");
            for (int i = 0; i < n; ++i) {
                insert.reset();
                insert.bind(1, std::to_string(1'600'000'000 + i) + ".000000");
                insert.bind(2, oneSong(songs + std::to_string(i)));
                insert.exec();
            }
        }));
    }
    std::size_t mainThreadWrites() { return VelmoDatabase::queue()->mainThreadWrites(); }
    // The main loop runs a task while the database's thread is held.
    bool loopTurnsWhile(const DatabaseHold& hold) {
        bool turned = false;
        platform::DispatchQueue::main()->async([&] { turned = hold.holding(); });
        return pumpUntil([&] { return turned; }, testsupport::realTimeBound(5.0));
    }
};

// A heavy user's first signed-in start: twenty thousand recognitions never
// pushed go out in one push, and neither their marks before it nor the
// answer's marks after it are the main thread's writes.
TEST_F(AnswerMarksTest, AHeavyUsersFirstStartWritesNothingOnTheMainThread) {
    constexpr int kRows = 20'000;
    recognitionsNeverPushed(kRows);
    const auto before = mainThreadWrites();
    platform::RunLoop::main().resetLongestStep();
    VLSyncUtils::catchUp();
    ASSERT_TRUE(pumpUntil(
        [] {
            return !VLSyncUtils::isPulling() && !VLSyncUtils::isInFlight(Op::PushManual) &&
                   !VLSyncUtils::isInFlight(Op::PushAuto) && !VLSyncUtils::isInFlight(Op::PushDownload) &&
                   !VLSyncUtils::isInFlight(Op::DeleteDownload);
        },
        testsupport::realTimeBound(120.0)));
    EXPECT_EQ(mainThreadWrites() - before, 0u) << "the main thread waited for writes";
    EXPECT_EQ(rows("serverid = -1"), kRows);
    EXPECT_EQ(server.requestCount(kUpdate), 1u);
    EXPECT_EQ(server.historySync().entries(kUser, "active_search").size(), std::size_t(kRows));
    RecordProperty("longest_main_step_ms",
                   std::to_string(platform::toSeconds(platform::RunLoop::main().longestStep()) * 1000));
}

// The cells the marks on their way meet. The answer comes while the
// database's thread is busy: the main loop goes on turning, a second push
// meanwhile sends nothing (the first is on its way until its marks are
// kept), a sign-out meanwhile still lets them land by row id, and the
// removal that waited for the answer goes out after them.
TEST_F(AnswerMarksTest, TheMarksOfAnAnswerLandWithoutTheMainThreadAndBeforeWhatFollows) {
    enum class Meanwhile { Nothing, SecondPush, SignOut, Removal };
    for (const auto meanwhile : {Meanwhile::Nothing, Meanwhile::SecondPush, Meanwhile::SignOut, Meanwhile::Removal}) {
        SCOPED_TRACE(static_cast<int>(meanwhile));
        resetServerPath(kUpdate);
        resetServerPath(kDelete);
        VLSyncUtils::setCurrentUserProvider([] { return std::optional<VLSyncUser>(VLSyncUser{kUser, kToken}); });
        ASSERT_TRUE(VelmoDatabase::queue()->inDatabase(
            [](SQLite::Database& db) { db.exec("DELETE FROM history2m"); }));
        const std::string songs = "m" + std::to_string(static_cast<int>(meanwhile)) + "-";
        recognitionsNeverPushed(3, songs);
        const long long removedRow = count(VelmoDatabase::path(), "SELECT max(id) FROM history2m");
        server.hold(kUpdate);
        VLSyncUtils::pushManualHistory();
        ASSERT_TRUE(heldWhileTurning(kUpdate));
        if (meanwhile == Meanwhile::Removal) {
            // Removed while its push is on its way: the delete waits for the answer.
            ASSERT_TRUE(VelmoDatabase::markHistoryRemovedInTable(kManual, removedRow, 1));
            VLSyncUtils::deleteManualHistory();
        }
        DatabaseHold hold;
        server.release(kUpdate);
        ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, kUpdate, 1); }));
        EXPECT_TRUE(loopTurnsWhile(hold)) << "the main loop waited for the answer's marks";
        EXPECT_TRUE(VLSyncUtils::isInFlight(Op::PushManual)) << "the push ended before its marks were kept";
        if (meanwhile == Meanwhile::SecondPush) VLSyncUtils::pushManualHistory();
        if (meanwhile == Meanwhile::SignOut) VLSyncUtils::setCurrentUserProvider(nullptr);
        hold.release();
        waitUntilIdle(Op::PushManual);
        waitUntilIdle(Op::DeleteManual);
        settle();
        // Pushed (a look-up before the delete gives them the service's ids).
        EXPECT_EQ(rows("(serverid = -1 OR serverid > 0) AND result LIKE '%\"" + songs + "%'"), 3);
        EXPECT_EQ(server.requestCount(kUpdate), 1u) << "one push";
        if (meanwhile == Meanwhile::Removal) {
            EXPECT_EQ(server.requestCount(kDelete), 1u) << "the removal that waited went after the marks";
            EXPECT_EQ(count(VelmoDatabase::path(),
                            "SELECT removed FROM history2m WHERE id = " + std::to_string(removedRow)),
                      2);
        }
    }
}

// The download list's answers mark their rows the same way: the push's and
// the removal's, each one transaction, with the loop turning meanwhile.
TEST_F(AnswerMarksTest, TheDownloadListsAnswersMarkTheirRowsWithoutTheMainThread) {
    for (const auto& md5 : {"d1", "d2", "d3"}) {
        DBDownloadItem item;
        item.md5sum = md5;
        item.title = std::string("Title ") + md5;
        item.artist = "Artist";
        item.state = DBDownloadItem::kStateDownloaded;
        item.userID = kUser;
        ASSERT_TRUE(DBDownloadItem::addDownloadItem(item));
    }
    ASSERT_TRUE(DBDownloadItem::markDownloadItemRemoved({"d3"}, 1));
    ASSERT_TRUE(VelmoDatabase::queue()->inDatabase(
        [](SQLite::Database& db) { db.exec("UPDATE download SET serverid = 7 WHERE md5sum = 'd3'"); }));
    const auto before = mainThreadWrites();
    for (const auto* path : {kDelete, kUpdate}) {
        SCOPED_TRACE(path);
        server.hold(path);
        if (std::string(path) == kDelete) VLSyncUtils::pushDownload();
        ASSERT_TRUE(heldWhileTurning(path));
        DatabaseHold hold;
        server.release(path);
        ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, path, 1); }));
        EXPECT_TRUE(loopTurnsWhile(hold)) << "the main loop waited for the answer's marks";
        hold.release();
    }
    waitUntilIdle(Op::PushDownload);
    waitUntilIdle(Op::DeleteDownload);
    EXPECT_EQ(mainThreadWrites() - before, 0u);
    EXPECT_EQ(count(VelmoDatabase::path(), "SELECT removed FROM download WHERE md5sum = 'd3'"), 2);
    EXPECT_EQ(count(VelmoDatabase::path(),
                    "SELECT count(*) FROM download WHERE serverid = 4294967295 AND md5sum IN ('d1', 'd2')"),
              2);
}

// The push's rows are read and marked on the database's queue; the user
// signs out, or another signs in, before that is kept. Nothing goes out in
// the name of the user who left, and his rows, never sent, are never sent
// still (no look-up owed at his return).
TEST_F(AnswerMarksTest, APushWhoseUserLeftBeforeItsMarksWereKeptSendsNothing) {
    enum class Meanwhile { SignOut, AnotherUser };
    for (const auto meanwhile : {Meanwhile::SignOut, Meanwhile::AnotherUser}) {
        SCOPED_TRACE(static_cast<int>(meanwhile));
        resetServerPath(kUpdate);
        VLSyncUtils::setCurrentUserProvider([] { return std::optional<VLSyncUser>(VLSyncUser{kUser, kToken}); });
        ASSERT_TRUE(VelmoDatabase::queue()->inDatabase(
            [](SQLite::Database& db) { db.exec("DELETE FROM history2m"); }));
        recognitionsNeverPushed(3, "left" + std::to_string(static_cast<int>(meanwhile)) + "-");
        VLSyncUtils::pushManualHistory();
        ASSERT_TRUE(VLSyncUtils::isInFlight(Op::PushManual));
        // The queue's outcome comes back through the main loop, not yet turned.
        if (meanwhile == Meanwhile::SignOut)
            VLSyncUtils::setCurrentUserProvider(nullptr);
        else
            VLSyncUtils::setCurrentUserProvider([] { return std::optional<VLSyncUser>(VLSyncUser{"u7", "t7"}); });
        waitUntilIdle(Op::PushManual);
        settle();
        EXPECT_EQ(server.requestCount(kUpdate), 0u) << "a push went out for a user who had left";
        EXPECT_EQ(rows("serverid = 0"), 3) << "rows never sent look sent";
    }
}

}  // namespace

namespace {

// A push's rows are marked "sent, answer unknown" in short steps before it
// goes. A step the store refuses (here an index of the file's own that no
// two rows on their way may share) sends nothing, whether it is the first
// step or one after others were kept, and the rows the kept steps marked go
// back to never sent, so the next push sends them without a look-up.
TEST_F(AnswerMarksTest, APushWhoseMarkingWasRefusedSendsNothingAndPutsItsRowsBack) {
    for (int before : {0, HistoryPushSteps::kRowsAStep}) {
        SCOPED_TRACE(before);
        ASSERT_TRUE(VelmoDatabase::queue()->inDatabase([](SQLite::Database& db) { db.exec("DELETE FROM history2m"); }));
        resetServerPath(kUpdate);
        recognitionsNeverPushed(before, "s" + std::to_string(before) + "-");
        ASSERT_TRUE(VelmoDatabase::queue()->inDatabase([](SQLite::Database& db) {
            db.exec("DROP INDEX IF EXISTS refuses_two_on_their_way");
            db.exec("INSERT INTO history2m (time, path, result, recognized, removed, serverid, userid) VALUES "
                    "('1700000000.000000', '', '" + oneSong("late0") + "', 1, 0, 0, 'u42'), "
                    "('1700000001.000000', '', '" + oneSong("late1") + "', 1, 0, 0, 'u42')");
            db.exec("CREATE UNIQUE INDEX refuses_two_on_their_way ON history2m (serverid) "
                    "WHERE serverid = -2 AND time >= '17'");
        }));
        testing::internal::CaptureStderr();
        VLSyncUtils::pushManualHistory();
        waitUntilIdle(Op::PushManual);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(server.requestCount(kUpdate), 0u) << "a push whose marking was refused went out";
        EXPECT_EQ(rows("serverid = 0"), before + 2) << "rows left marked though their push never went";
    }
    ASSERT_TRUE(VelmoDatabase::queue()->inDatabase(
        [](SQLite::Database& db) { db.exec("DROP INDEX refuses_two_on_their_way"); }));
}

}  // namespace
