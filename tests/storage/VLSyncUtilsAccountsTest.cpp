#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "standin/HistorySyncService.h"
#include "storage/DBDownloadItem.h"
#include "storage/DBSyncPulledMark.h"
#include "storage/DatabaseQueue.h"
#include "storage/VLSyncTest.h"
#include "support/AnswersHandled.h"
#include "support/RefusingStore.h"

namespace {

using Op = VLSyncUtils::Operation;
using standin::HistorySyncService;

constexpr const char* kGet = HistorySyncService::kGetPath;

// Two accounts signed in one after the other on one data root: each pulls
// its own lists whole, and what this device pushed comes back as the rows it
// already holds.
class VLSyncUtilsAccountsTest : public synctest::VLSyncTest {
protected:
    static constexpr const char* kOther = "u43";
    static constexpr const char* kOtherToken = "t43";

    void SetUp() override {
        VLSyncTest::SetUp();
        server.historySync().addUser(kOther, kOtherToken);
    }

    // Who the synchronisation and the rows see signed in.
    void signInAs(const std::string& uid) {
        signIn(uid);
        const std::string token = uid == kUser ? kToken : kOtherToken;
        VLSyncUtils::setCurrentUserProvider([uid, token] { return std::optional<VLSyncUser>(VLSyncUser{uid, token}); });
    }

    struct List {
        const char* type;
        const char* table;  // where its rows go
        void (*pull)();
    };
    static std::vector<List> lists() {
        return {{"active_search", "history2m", &VLSyncUtils::pullManualHistory},
                {"auto_search", "history2a", &VLSyncUtils::pullAutoHistory},
                {"download", "download", &VLSyncUtils::pullDownload}};
    }
    long long rowsOf(const std::string& table, const std::string& uid, const std::string& where = "serverid > 0") {
        return count(VelmoDatabase::path(),
                     "SELECT count(*) FROM " + table + " WHERE userid = '" + uid + "' AND " + where);
    }
    // Pulls until every answer on its way was handled.
    void pullAndWait(void (*pull)(), std::size_t requestsAfter) {
        pull();
        ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, kGet, requestsAfter); }));
        settle();
    }
    std::vector<std::string> maxIDsAsked() const {
        std::vector<std::string> asked;
        for (const auto& request : server.requestsTo(kGet)) asked.push_back(request.queryValue("max_id").value_or(""));
        return asked;
    }
    void addRecognition(const std::string& table, const std::string& song, double at) {
        clock->setSecondsSince1970(at);
        ASSERT_TRUE(VelmoDatabase::addToHistory(table, "", oneSong(song)));
    }
};

// The second account's entries were made before the first account's: its
// first pull still asks from its own highest id (none: "0") and keeps them,
// and only then is the list marked pulled for it.
TEST_F(VLSyncUtilsAccountsTest, ASecondAccountsFirstPullAsksFromItsOwnHighestIdAndKeepsItsOlderEntries) {
    for (const auto& list : lists()) {
        SCOPED_TRACE(list.type);
        resetServerPath(kGet);
        const std::string song = std::string("older-") + list.type;
        const auto olderID = server.historySync().addEntry(kOther, list.type, song, "1600000000.5");
        const auto firstID = server.historySync().addEntry(kUser, list.type, std::string("first-") + list.type,
                                                           "1600000001.5");
        signInAs(kUser);
        pullAndWait(list.pull, 1);
        ASSERT_EQ(rowsOf(list.table, kUser), 1);
        ASSERT_TRUE(DBSyncPulledMark::isMarked(kUser, list.type));

        signInAs(kOther);
        pullAndWait(list.pull, 2);
        EXPECT_EQ(maxIDsAsked(), (std::vector<std::string>{"0", "0"})) << "each asks from its own highest id";
        EXPECT_EQ(rowsOf(list.table, kOther), 1) << "the older entry " << olderID << " is kept";
        EXPECT_TRUE(DBSyncPulledMark::isMarked(kOther, list.type));

        // Each account's next pull asks past its own last entry.
        pullAndWait(list.pull, 3);
        signInAs(kUser);
        pullAndWait(list.pull, 4);
        EXPECT_EQ(maxIDsAsked(),
                  (std::vector<std::string>{"0", "0", std::to_string(olderID), std::to_string(firstID)}));
        EXPECT_EQ(rowsOf(list.table, kUser), 1);
        EXPECT_EQ(rowsOf(list.table, kOther), 1);
    }
}

// A list longer than one answer is asked page after page to its end; the
// list is marked pulled only once an answer ended it with every entry kept.
// A page that fails leaves it unmarked, and the next start goes on from the
// user's own highest id.
TEST_F(VLSyncUtilsAccountsTest, AListLongerThanOnePageIsMarkedPulledOnlyOnceItWasReadToItsEnd) {
    signInAs(kUser);
    // Shared with the stand-in's threads, which may still answer a request
    // after this body has left (an assertion that ends it early).
    auto refuseNextPages = std::make_shared<std::atomic<bool>>(false);
    for (const auto& list : lists()) {
        SCOPED_TRACE(list.type);
        // A fresh data root whose other lists were pulled: a start asks only this one.
        VelmoDatabase::closeForRelaunch();
        std::filesystem::remove(VelmoDatabase::path());
        for (const auto& other : lists())
            if (other.type != list.type) ASSERT_TRUE(DBSyncPulledMark::mark(kUser, other.type));
        resetServerPath(kGet);
        std::vector<long long> ids;
        for (int i = 0; i < 150; ++i)
            ids.push_back(server.historySync().addEntry(kUser, list.type,
                                                        std::string(list.type) + "-" + std::to_string(i),
                                                        std::to_string(1600000000 + i)));
        // The first page is answered, the second refused.
        *refuseNextPages = true;
        server.setAnswerMutator([refuseNextPages](const standin::LoggedRequest& request, standin::Answer answer) {
            if (*refuseNextPages && request.path == kGet && request.queryValue("max_id") != "0")
                return standin::Answer::refusal("busy");
            return answer;
        });
        pullAndWait(list.pull, 2);
        *refuseNextPages = false;
        EXPECT_EQ(maxIDsAsked(), (std::vector<std::string>{"0", std::to_string(ids[99])}));
        EXPECT_EQ(rowsOf(list.table, kUser), 100);
        EXPECT_FALSE(DBSyncPulledMark::isMarked(kUser, list.type)) << "half the list is not the list";

        VLSyncUtils::pullListsNotYetPulled();
        ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, kGet, 3); }));
        settle();
        EXPECT_EQ(maxIDsAsked().back(), std::to_string(ids[99]));
        EXPECT_EQ(rowsOf(list.table, kUser), 150);
        EXPECT_TRUE(DBSyncPulledMark::isMarked(kUser, list.type));
        server.setAnswerMutator(nullptr);
    }
}

// A recognition pushed from this device, pulled back (a sign-in again, a
// first pull after an upgrade, another account in between), is the row it
// was: it takes the service's id, and its removal then reaches the service.
TEST_F(VLSyncUtilsAccountsTest, ARecognitionPushedFromHereComesBackAsTheSameRow) {
    signInAs(kUser);
    addRecognition(kManual, "s1", 1'700'000'001.25);
    addRecognition(kManual, "s2", 1'700'000'002.5);
    VLSyncUtils::pushManualHistory();
    waitUntilIdle(Op::PushManual);
    ASSERT_EQ(rowsOf(kManual, kUser, "serverid = -1"), 2);
    const auto held = server.historySync().entries(kUser, "active_search");
    ASSERT_EQ(held.size(), 2u);

    pullAndWait(&VLSyncUtils::pullManualHistory, 1);
    EXPECT_EQ(rowsOf(kManual, kUser, "1"), 2) << "no second rows";
    for (const auto& entry : held)
        EXPECT_EQ(rowsOf(kManual, kUser, "serverid = " + std::to_string(entry.id)), 1) << entry.md5sum;

    // Another account on this data root pulls its own, then the first again.
    server.historySync().addEntry(kOther, "active_search", "s1", held[0].timestamp);
    signInAs(kOther);
    pullAndWait(&VLSyncUtils::pullManualHistory, 2);
    EXPECT_EQ(rowsOf(kManual, kOther, "1"), 1);
    signInAs(kUser);
    pullAndWait(&VLSyncUtils::pullManualHistory, 3);
    EXPECT_EQ(rowsOf(kManual, kUser, "1"), 2);

    // Known to the service now, a removal made here is sent.
    const auto shown = VelmoDatabase::getAllDisplayableHistorys(kManual);
    std::vector<std::int64_t> mine;
    for (const auto& row : shown)
        if (row->userID == std::optional<std::string>(kUser)) mine.push_back(row->historyID);
    ASSERT_EQ(mine.size(), 2u);
    VelmoDatabase::markHistoryRemovedInTable(kManual, mine, 1);
    VLSyncUtils::deleteManualHistory();
    waitUntilIdle(Op::DeleteManual);
    EXPECT_TRUE(server.historySync().entries(kUser, "active_search").empty());
    EXPECT_EQ(server.historySync().entries(kOther, "active_search").size(), 1u);
}

// The pull's answer may come before the push's: the row on its way is the
// entry all the same, and the push's late yes keeps the id the pull gave.
TEST_F(VLSyncUtilsAccountsTest, ARowWhosePushIsOnItsWayTakesThePulledIdAndKeepsIt) {
    signInAs(kUser);
    addRecognition(kManual, "s1", 1'700'000'001.25);
    const auto id = server.historySync().addEntry(kUser, "active_search", "s1",
                                                  VelmoDatabase::getAllDisplayableHistorys(kManual).at(0)->time);
    server.hold(HistorySyncService::kUpdatePath);
    VLSyncUtils::pushManualHistory();
    ASSERT_TRUE(heldWhileTurning(HistorySyncService::kUpdatePath));
    pullAndWait(&VLSyncUtils::pullManualHistory, 1);
    EXPECT_EQ(rowsOf(kManual, kUser, "1"), 1);
    EXPECT_EQ(rowsOf(kManual, kUser, "serverid = " + std::to_string(id)), 1);
    server.release(HistorySyncService::kUpdatePath);
    waitUntilIdle(Op::PushManual);
    EXPECT_EQ(rowsOf(kManual, kUser, "serverid = " + std::to_string(id)), 1) << "the push's yes keeps the id";
}

// The download list's first pull is marked only when its answer was read
// and every entry it brought was stored; each list is decided by its own
// mark, so a start pulls exactly the lists whose pull was lost.
TEST_F(VLSyncUtilsAccountsTest, EachListIsPulledAgainUntilItsOwnAnswerWasKept) {
    signInAs(kUser);
    for (const auto& list : lists())
        server.historySync().addEntry(kUser, list.type, std::string("song-") + list.type, "1600000000.5");
    for (const auto& lost : lists()) {
        SCOPED_TRACE(lost.type);
        VelmoDatabase::closeForRelaunch();
        std::filesystem::remove(VelmoDatabase::path());
        resetServerPath(kGet);
        // The other two lists are pulled and kept; this one's answer is unreadable.
        std::size_t asked = 0;
        for (const auto& list : lists()) {
            if (list.type == lost.type)
                server.setAnswer(kGet, standin::Answer::text("<html>busy</html>"));
            pullAndWait(list.pull, ++asked);
            server.clearAnswer(kGet);
        }
        for (const auto& list : lists())
            EXPECT_EQ(DBSyncPulledMark::isMarked(kUser, list.type), list.type != lost.type) << list.type;

        server.clearLog();
        VLSyncUtils::pullListsNotYetPulled();
        ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, kGet, 1); }));
        settle();
        ASSERT_EQ(server.requestCount(kGet), 1u) << "only the lost list is pulled again";
        EXPECT_EQ(server.requestsTo(kGet)[0].queryValue("type"), lost.type);
        EXPECT_EQ(rowsOf(lost.table, kUser), 1);
        EXPECT_TRUE(DBSyncPulledMark::isMarked(kUser, lost.type));
    }
}

// Downloads the store refused are not kept: the list stays unmarked until a
// pull stored them.
TEST_F(VLSyncUtilsAccountsTest, ADownloadListTheStoreRefusedIsPulledAgain) {
    signInAs(kUser);
    server.historySync().addEntry(kUser, "download", "d1", "1600000000");
    ASSERT_TRUE(testsupport::refuseChanges(*VelmoDatabase::queue(), "BEFORE INSERT", "download"));
    testing::internal::CaptureStderr();
    pullAndWait(&VLSyncUtils::pullDownload, 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(rowsOf("download", kUser, "1"), 0);
    EXPECT_FALSE(DBSyncPulledMark::isMarked(kUser, "download"));

    ASSERT_TRUE(testsupport::allowChanges(*VelmoDatabase::queue(), "download"));
    VLSyncUtils::pullListsNotYetPulled();
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, kGet, 4); }));
    settle();
    EXPECT_EQ(rowsOf("download", kUser, "1"), 1);
    EXPECT_TRUE(DBSyncPulledMark::isMarked(kUser, "download"));
}

}  // namespace
