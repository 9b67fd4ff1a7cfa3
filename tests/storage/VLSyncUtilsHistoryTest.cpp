#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "platform/foundation/Crypto.h"
#include "standin/HistorySyncService.h"
#include "standin/StandinServer.h"
#include "storage/VLSyncPayload.h"
#include "storage/VLSyncUtils.h"
#include "platform/dispatch/DispatchQueue.h"
#include "storage/DatabaseQueue.h"
#include "storage/VelmoDatabase.h"
#include "storage/VLSyncTest.h"
#include "support/AnswersHandled.h"

namespace {

using Op = VLSyncUtils::Operation;
using standin::HistorySyncService;

class VLSyncUtilsHistoryTest : public synctest::VLSyncTest {
protected:
    void addRow(const std::string& table, const std::string& song, double at) {
        clock->setSecondsSince1970(at);
        VelmoDatabase::addToHistory(table, "", oneSong(song));
    }
    long long column(const std::string& table, long long id, const std::string& name) {
        return count(VelmoDatabase::path(), "SELECT " + name + " FROM " + table + " WHERE id = " + std::to_string(id));
    }
};

TEST_F(VLSyncUtilsHistoryTest, SignedOutNothingIsSent) {
    VelmoDatabase::addToHistory(kManual, "", oneSong("s1"));
    signOut();
    for (auto operation : {&VLSyncUtils::pushManualHistory, &VLSyncUtils::pushAutoHistory,
                           &VLSyncUtils::pullManualHistory, &VLSyncUtils::pullAutoHistory,
                           &VLSyncUtils::deleteManualHistory, &VLSyncUtils::deleteAutoHistory,
                           &VLSyncUtils::pushDownload, &VLSyncUtils::pullDownload, &VLSyncUtils::deleteDownload})
        operation();
    settle();
    EXPECT_TRUE(server.requests().empty());
    for (auto op : kAllOperations) EXPECT_FALSE(VLSyncUtils::isInFlight(op));
}

TEST_F(VLSyncUtilsHistoryTest, PushSendsTheExactBodyAndMarksTheRowsPushed) {
    addRow(kManual, "s1", 1'700'000'001.25);
    clock->setSecondsSince1970(1'700'000'002.5);
    VelmoDatabase::addToHistory(kManual, "", twoSongs("s2", "s3"));  // candidates are never pushed
    addRow(kManual, "s4", 1'700'000'003.0);

    VLSyncUtils::pushManualHistory();
    waitUntilIdle(Op::PushManual);

    auto sent = server.requestsTo(HistorySyncService::kUpdatePath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].queryValue("token"), kToken);
    EXPECT_EQ(sent[0].queryValue("type"), "active_search");
    EXPECT_EQ(sent[0].formValue("uid"), kUser);
    const std::string json =
        R"([{"md5sum":"s1","timestamp":"1700000001.250000"},{"md5sum":"s4","timestamp":"1700000003.000000"}])";
    EXPECT_EQ(sent[0].formValue("data"), platform::base64Encode(json, true));
    EXPECT_EQ(*sent[0].formValue("data"), "W3sibWQ1c3VtIjoiczEiLCJ0aW1lc3RhbXAiOiIxNzAwMDAwMDAxLjI1MDAwMCJ9LHsibWQ1c3Vt"
                                          "IjoiczQiLCJ0aW1lc3RhbXAiOiIxNzAwMDAwMDAzLjAwMDAwMCJ9XQ==");
    // The query is percent-encoded: the token's '&' and '=' arrive intact.
    EXPECT_NE(server.requestsTo(HistorySyncService::kUpdatePath)[0].queryValue("token")->find("&"), std::string::npos);

    EXPECT_EQ(column(kManual, 1, "serverid"), -1);
    EXPECT_EQ(column(kManual, 2, "serverid"), 0);
    EXPECT_EQ(column(kManual, 3, "serverid"), -1);
    EXPECT_EQ(server.historySync().entries(kUser, "active_search").size(), 2u);

    VLSyncUtils::pushManualHistory();  // nothing left to send
    settle();
    EXPECT_EQ(server.requestCount(HistorySyncService::kUpdatePath), 1u);
}

TEST_F(VLSyncUtilsHistoryTest, AutomaticHistoryGoesWithItsOwnType) {
    addRow(kAuto, "a1", 1'700'000'001.0);
    addRow(kManual, "m1", 1'700'000'002.0);
    VLSyncUtils::pushAutoHistory();
    waitUntilIdle(Op::PushAuto);
    auto sent = server.requestsTo(HistorySyncService::kUpdatePath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].queryValue("type"), "auto_search");
    EXPECT_EQ(column(kAuto, 1, "serverid"), -1);
    EXPECT_EQ(column(kManual, 1, "serverid"), 0);
}

// A push the service refused goes again with the next push. Any other
// failure may follow a push the service kept (an empty or cut answer comes
// after the work): the next push first looks for the row in what is new on
// the service, sends it again only when it is not there, and a row found
// takes its id instead.
TEST_F(VLSyncUtilsHistoryTest, AnUnacceptedPushIsSentAgainOnlyWhenItCannotHaveArrived) {
    for (const auto& failure : failureCases()) {
        SCOPED_TRACE(failure.what);
        const bool refused = failure.what == "status 0";
        const std::string song = "s-" + failure.what;
        resetServerPath(HistorySyncService::kUpdatePath);
        addRow(kManual, song, 1'700'000'010.0);
        failure.apply(server, HistorySyncService::kUpdatePath);
        VLSyncUtils::pushManualHistory();
        waitUntilIdle(Op::PushManual);
        EXPECT_EQ(server.requestCount(HistorySyncService::kUpdatePath), 1u);
        EXPECT_EQ(VelmoDatabase::getAllPushableHistorys(kManual, kUser).size(), refused ? 1u : 0u);

        std::size_t arrived = 0;
        for (const auto& entry : server.historySync().entries(kUser, "active_search")) arrived += entry.md5sum == song;
        resetServerPath(HistorySyncService::kUpdatePath);
        // A refused row goes again; an unknown one is looked for first, and
        // goes again only when the service does not list it.
        VLSyncUtils::pushManualHistory();
        ASSERT_TRUE(pumpUntil([] { return !VLSyncUtils::isPulling() && !VLSyncUtils::isInFlight(Op::PushManual); }));
        EXPECT_EQ(server.requestCount(HistorySyncService::kUpdatePath), refused || arrived == 0 ? 1u : 0u);

        VLSyncUtils::sendWhatIsOwed();
        ASSERT_TRUE(pumpUntil([] { return !VLSyncUtils::isPulling() && !VLSyncUtils::isInFlight(Op::PushManual); }));
        settle();
        waitUntilIdle(Op::PushManual);
        std::size_t held = 0;
        for (const auto& entry : server.historySync().entries(kUser, "active_search")) held += entry.md5sum == song;
        EXPECT_EQ(held, 1u) << "on the service once";
        EXPECT_TRUE(VelmoDatabase::getAllPushableHistorys(kManual, kUser).empty());
        EXPECT_EQ(count(VelmoDatabase::path(), "SELECT count(*) FROM history2m WHERE serverid IN (0, -2)"), 0);
    }
}

TEST_F(VLSyncUtilsHistoryTest, ASecondPushWhileOneRunsSendsNothing) {
    addRow(kManual, "s1", 1'700'000'001.0);
    server.hold(HistorySyncService::kUpdatePath);
    VLSyncUtils::pushManualHistory();
    ASSERT_TRUE(heldWhileTurning(HistorySyncService::kUpdatePath));
    EXPECT_TRUE(VLSyncUtils::isInFlight(Op::PushManual));
    EXPECT_FALSE(VLSyncUtils::isInFlight(Op::PushAuto));

    addRow(kManual, "s2", 1'700'000'002.0);
    VLSyncUtils::pushManualHistory();
    server.release(HistorySyncService::kUpdatePath);
    waitUntilIdle(Op::PushManual);
    settle();
    ASSERT_EQ(server.requestCount(HistorySyncService::kUpdatePath), 1u);
    EXPECT_EQ(column(kManual, 1, "serverid"), -1);
    EXPECT_EQ(column(kManual, 2, "serverid"), 0);  // it goes with the next push

    VLSyncUtils::pushManualHistory();
    waitUntilIdle(Op::PushManual);
    EXPECT_EQ(server.requestCount(HistorySyncService::kUpdatePath), 2u);
    EXPECT_EQ(column(kManual, 2, "serverid"), -1);
}

TEST_F(VLSyncUtilsHistoryTest, PullStoresEveryFetchedEntryAsAnAnsweredRow) {
    server.historySync().setSongInfo("p1", "Title One", "Artist One");
    auto first = server.historySync().addEntry(kUser, "active_search", "p1", "1600000000.500000");
    auto second = server.historySync().addEntry(kUser, "active_search", "p2", "1600000001.000000");
    server.historySync().addEntry(kUser, "auto_search", "other list", "1");

    VLSyncUtils::pullManualHistory();
    ASSERT_TRUE(pumpUntil([&] { return VelmoDatabase::getAllDisplayableHistorys(kManual).size() == 2; }));
    settle();
    auto sent = server.requestsTo(HistorySyncService::kGetPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].queryValue("token"), kToken);
    EXPECT_EQ(sent[0].queryValue("type"), "active_search");
    EXPECT_EQ(sent[0].queryValue("max_id"), "0");
    EXPECT_EQ(sent[0].queryValue("count"), "100");
    EXPECT_EQ(sent[0].queryValue("obj_uid"), kUser);
    EXPECT_EQ(sent[0].formValue("uid"), kUser);

    auto rows = VelmoDatabase::getAllDisplayableHistorys(kManual);
    std::map<long long, std::shared_ptr<DBHistory2Item>> byServerID;
    for (const auto& row : rows) byServerID[row->serverID] = row;
    ASSERT_TRUE(byServerID.count(first));
    const auto& row = *byServerID[first];
    EXPECT_EQ(row.time, "1600000000.500000");
    EXPECT_EQ(row.userID, kUser);
    EXPECT_TRUE(row.recognized);
    EXPECT_EQ(row.removed, 0);
    EXPECT_EQ(row.path, "");
    ASSERT_EQ(row.tracks.size(), 1u);
    EXPECT_EQ(row.tracks[0].md5, "p1");
    EXPECT_EQ(row.tracks[0].title, "Title One");
    EXPECT_EQ(row.tracks[0].artist, "Artist One");
    EXPECT_EQ(nlohmann::json::parse(row.result)[0]["md5sum"], "p1");
    EXPECT_TRUE(byServerID.count(second));
    EXPECT_TRUE(VelmoDatabase::getAllDisplayableHistorys(kAuto).empty());

    // The next pull asks for what lies beyond the highest id held.
    VLSyncUtils::pullManualHistory();
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, HistorySyncService::kGetPath, 2); }));
    settle();
    EXPECT_EQ(server.requestsTo(HistorySyncService::kGetPath)[1].queryValue("max_id"), std::to_string(second));
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys(kManual).size(), 2u);
}

// A list whose every page is full and moves on (a service that never ends
// it) is followed for at most kMostPages pages in a row; the rest waits for
// the next start, and the list is not marked pulled.
TEST_F(VLSyncUtilsHistoryTest, AListThatNeverEndsIsFollowedForAtMostItsPages) {
    // Each page lists as many items as were asked for, so it is full, and
    // moves on by one new entry; the rest of its items are no entries.
    server.route("POST", HistorySyncService::kGetPath, [](const standin::LoggedRequest& request) {
        const long long next = std::stoll(request.queryValue("max_id").value_or("0")) + 1;
        nlohmann::json data = nlohmann::json::array();
        data.push_back({{"id", next},
                        {"songinfo",
                         {{"md5sum", "s" + std::to_string(next)},
                          {"title", "T"},
                          {"artist", "A"},
                          {"timestamp", "1600000000.000000"}}}});
        while (data.size() < VLSyncPayload::kMostPulled) data.push_back(0);
        return standin::Answer::json({{"status", 1}, {"data", data}});
    });
    VLSyncUtils::pullManualHistory();
    const std::size_t pages = 100;  // the most pages a pull follows in a row
    // A hundred exchanges one after another, each stored before the next.
    const double bound = testsupport::realTimeBound(4 * testsupport::kLargeWorkWaitSeconds);
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, HistorySyncService::kGetPath, pages); },
                          bound))
        << server.requestsTo(HistorySyncService::kGetPath).size() << " pages asked";
    // Once the last page is stored, a next page would be asked at once.
    EXPECT_TRUE(pumpUntil(
        [&] {
            return count(VelmoDatabase::path(), std::string("SELECT count(*) FROM ") + kManual) ==
                   static_cast<long long>(pages);
        },
        bound));
    settle();
    EXPECT_EQ(server.requestsTo(HistorySyncService::kGetPath).size(), pages);
}

// An answer that brings again an entry the user's rows hold (a service that
// ignores max_id) stores no second row.
TEST_F(VLSyncUtilsHistoryTest, AFetchedEntryAlreadyHeldIsNotStoredAgain) {
    nlohmann::json entry = {{"id", 7}, {"songinfo", {{"md5sum", "p1"}, {"title", "T"}, {"artist", "A"}, {"timestamp", "5"}}}};
    server.setJsonAnswer(HistorySyncService::kGetPath, {{"status", 1}, {"data", {entry, "not an object", 3}}});
    VLSyncUtils::pullManualHistory();
    ASSERT_TRUE(pumpUntil([&] { return VelmoDatabase::getAllDisplayableHistorys(kManual).size() == 1; }));
    settle();
    VLSyncUtils::pullManualHistory();
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, HistorySyncService::kGetPath, 2); }));
    settle();
    ASSERT_EQ(VelmoDatabase::getAllDisplayableHistorys(kManual).size(), 1u);
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys(kManual)[0]->serverID, 7);
}

// Damaged entries of a pull store no row, and the rows already held stay as
// they were; one answer stores no more than the 100 entries asked for.
TEST_F(VLSyncUtilsHistoryTest, APullStoresOnlyWholeEntriesAndKeepsTheRowsHeld) {
    addRow(kManual, "held", 1'700'000'001.0);
    const auto before = VelmoDatabase::getAllDisplayableHistorys(kManual);
    ASSERT_EQ(before.size(), 1u);
    auto entry = [](nlohmann::json id, nlohmann::json md5sum, nlohmann::json timestamp) {
        nlohmann::json song = {{"md5sum", md5sum}, {"title", "T"}, {"artist", "A"}, {"timestamp", timestamp}};
        return nlohmann::json{{"id", id}, {"songinfo", song}};
    };
    long long goodID = 9;  // each answer's good entry is a new one
    const nlohmann::json damaged[] = {
        1, "x", nullptr, nlohmann::json::array(), nlohmann::json::object(),
        {{"id", 8}}, {{"id", 8}, {"songinfo", nullptr}}, {{"id", 8}, {"songinfo", "p1"}},
        entry(nullptr, "p1", "1"), entry(0, "p1", "1"), entry(-1, "p1", "1"), entry("8x", "p1", "1"),
        entry(8, nullptr, "1"), entry(8, "", "1"), entry(8, {{"v", 1}}, "1"), entry(8, std::string(65, 'a'), "1"),
        entry(8, "p1", nullptr), entry(8, "p1", ""), entry(8, "p1", "12abc"), entry(8, "p1", {{"v", 1}}),
        entry(8, "p1", 1e30), entry(8, "p1", true),
    };
    std::size_t expected = before.size();
    for (const auto& element : damaged) {
        SCOPED_TRACE(element.dump());
        resetServerPath(HistorySyncService::kGetPath);
        // Each its own recognition: its own time.
        const auto id = goodID++;
        const nlohmann::json good = entry(id, "good", std::to_string(1600000000 + id) + ".5");
        server.setJsonAnswer(HistorySyncService::kGetPath, {{"status", 1}, {"data", {element, good, element}}});
        VLSyncUtils::pullManualHistory();
        ++expected;
        // The answer's rows are all written in one turn of the loop.
        ASSERT_TRUE(pumpUntil([&] { return VelmoDatabase::getAllDisplayableHistorys(kManual).size() >= expected; }));
        settle();
        auto rows = VelmoDatabase::getAllDisplayableHistorys(kManual);
        ASSERT_EQ(rows.size(), expected);
        for (const auto& row : rows) {
            ASSERT_EQ(row->tracks.size(), 1u);
            EXPECT_TRUE(row->tracks[0].md5 == "good" || row->tracks[0].md5 == "held") << row->tracks[0].md5;
            if (row->tracks[0].md5 == "held") {
                EXPECT_EQ(row->historyID, before[0]->historyID);
                EXPECT_EQ(row->time, before[0]->time);
                EXPECT_EQ(row->result, before[0]->result);
                EXPECT_EQ(row->serverID, before[0]->serverID);
            }
        }
    }

    nlohmann::json many = nlohmann::json::array();
    for (int i = 1; i <= 150; ++i) many.push_back(entry(1000 + i, "many", std::to_string(1600001000 + i)));
    resetServerPath(HistorySyncService::kGetPath);
    server.setJsonAnswer(HistorySyncService::kGetPath, {{"status", 1}, {"data", many}});
    VLSyncUtils::pullManualHistory();
    ASSERT_TRUE(pumpUntil([&] { return VelmoDatabase::getAllDisplayableHistorys(kManual).size() >= expected + 100; }));
    settle();
    EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys(kManual).size(), expected + 100);
    // The same full page, asked past its end, does not move on: the list
    // ends there instead of being asked up to the page cap.
    EXPECT_EQ(server.requestCount(HistorySyncService::kGetPath), 2u);
}

// A sign-in and a later start may both ask for a user's first pull: asked
// again while it runs, it goes out once; another account's is its own.
TEST_F(VLSyncUtilsHistoryTest, APullAskedAgainWhileItRunsIsMadeOnceAndEachAccountHasItsOwn) {
    server.historySync().addEntry(kUser, "active_search", "p1", "1");
    server.historySync().addUser("u43", "t43");
    server.historySync().addEntry("u43", "active_search", "p2", "2");
    server.hold(HistorySyncService::kGetPath);
    VLSyncUtils::pullManualHistory();
    ASSERT_TRUE(server.waitUntilHeld(HistorySyncService::kGetPath));
    VLSyncUtils::pullManualHistory();
    VLSyncUtils::pullListsNotYetPulled();  // the manual history's is on its way
    pumpUntil([] { return false; }, 0.2);
    VLSyncUtils::setCurrentUserProvider([] { return std::optional<VLSyncUser>(VLSyncUser{"u43", "t43"}); });
    VLSyncUtils::pullManualHistory();
    ASSERT_TRUE(server.waitUntilHeld(HistorySyncService::kGetPath, 2));
    server.release(HistorySyncService::kGetPath);
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, HistorySyncService::kGetPath, 4); }));
    settle();
    std::map<std::string, int> typesAsked;
    for (const auto& request : server.requestsTo(HistorySyncService::kGetPath))
        ++typesAsked[request.formValue("uid").value_or("") + " " + request.queryValue("type").value_or("")];
    EXPECT_EQ(typesAsked, (std::map<std::string, int>{
                              {"u42 active_search", 1}, {"u42 auto_search", 1}, {"u42 download", 1}, {"u43 active_search", 1}}));
    EXPECT_EQ(count(VelmoDatabase::path(), "SELECT count(*) FROM history2m WHERE userid = 'u42' AND serverid > 0"), 1);
    EXPECT_EQ(count(VelmoDatabase::path(), "SELECT count(*) FROM history2m WHERE userid = 'u43' AND serverid > 0"), 1);
}

TEST_F(VLSyncUtilsHistoryTest, AnUnacceptedPullStoresNothing) {
    server.historySync().addEntry(kUser, "active_search", "p1", "1");
    auto cases = failureCases();
    cases.push_back({"data not an array", [](standin::StandinServer& s, const std::string& path) {
                         s.setJsonAnswer(path, {{"status", 1}, {"data", {{"id", 1}}}});
                     }});
    for (const auto& failure : cases) {
        resetServerPath(HistorySyncService::kGetPath);
        failure.apply(server, HistorySyncService::kGetPath);
        VLSyncUtils::pullManualHistory();
        ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, HistorySyncService::kGetPath, 1); }))
            << failure.what;
        settle();
        EXPECT_TRUE(VelmoDatabase::getAllDisplayableHistorys(kManual).empty()) << failure.what;
    }
}

// Rows pulled from the service and rows pushed from here are known to it;
// a row never pushed is not.
TEST_F(VLSyncUtilsHistoryTest, DeleteSendsOnlyRowsTheServiceKnowsAndConfirmsThem) {
    server.historySync().addEntry(kUser, "active_search", "p1", "1");
    server.historySync().addEntry(kUser, "active_search", "p2", "2");
    VLSyncUtils::pullManualHistory();
    ASSERT_TRUE(pumpUntil([&] { return VelmoDatabase::getAllDisplayableHistorys(kManual).size() == 2; }));
    addRow(kManual, "local", 1'700'000'100.0);  // row 3, pushed from here
    VLSyncUtils::pushManualHistory();
    waitUntilIdle(Op::PushManual);
    ASSERT_EQ(column(kManual, 3, "serverid"), -1);

    addRow(kManual, "never sent", 1'700'000'200.0);  // row 4
    VelmoDatabase::markHistoryRemovedInTable(kManual, std::vector<std::int64_t>{1, 3, 4}, 1);
    VLSyncUtils::deleteManualHistory();
    waitUntilIdle(Op::DeleteManual);

    auto sent = server.requestsTo(HistorySyncService::kDeletePath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].queryValue("token"), kToken);
    EXPECT_EQ(sent[0].queryValue("type"), "active_search");
    EXPECT_EQ(sent[0].formValue("uid"), kUser);
    EXPECT_EQ(sent[0].formValue("data"), platform::base64Encode(R"(["p1","local"])", true));
    EXPECT_EQ(column(kManual, 1, "removed"), 2);
    EXPECT_EQ(column(kManual, 3, "removed"), 2);  // pushed from here: the service holds it too
    EXPECT_EQ(column(kManual, 4, "removed"), 1);  // never sent: nothing to tell
    EXPECT_EQ(column(kManual, 2, "removed"), 0);
    auto kept = server.historySync().entries(kUser, "active_search");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].md5sum, "p2");

    VLSyncUtils::deleteManualHistory();  // nothing removable is left
    settle();
    EXPECT_EQ(server.requestCount(HistorySyncService::kDeletePath), 1u);
}

TEST_F(VLSyncUtilsHistoryTest, AnUnacceptedDeleteKeepsTheRowsRemovedHere) {
    server.historySync().addEntry(kUser, "auto_search", "p1", "1");
    VLSyncUtils::pullAutoHistory();
    ASSERT_TRUE(pumpUntil([&] { return VelmoDatabase::getAllDisplayableHistorys(kAuto).size() == 1; }));
    VelmoDatabase::markHistoryRemovedInTable(kAuto, 1, 1);
    for (const auto& failure : failureCases()) {
        resetServerPath(HistorySyncService::kDeletePath);
        failure.apply(server, HistorySyncService::kDeletePath);
        VLSyncUtils::deleteAutoHistory();
        waitUntilIdle(Op::DeleteAuto);
        EXPECT_EQ(server.requestCount(HistorySyncService::kDeletePath), 1u) << failure.what;
        EXPECT_EQ(column(kAuto, 1, "removed"), 1) << failure.what;
    }
    resetServerPath(HistorySyncService::kDeletePath);
    VLSyncUtils::deleteAutoHistory();
    waitUntilIdle(Op::DeleteAuto);
    EXPECT_EQ(column(kAuto, 1, "removed"), 2);
    EXPECT_TRUE(server.historySync().entries(kUser, "auto_search").empty());
}

TEST_F(VLSyncUtilsHistoryTest, ARowWithCandidateSongsIsNeverSentForDeletion) {
    // A two-song row the service somehow knows: removal stays local.
    VelmoDatabase::addToHistory(kManual, "", twoSongs("c1", "c2"));
    VelmoDatabase::queue()->inDatabase([](SQLite::Database& db) { db.exec("UPDATE history2m SET serverid = 9"); });
    VelmoDatabase::markHistoryRemovedInTable(kManual, 1, 1);
    VLSyncUtils::deleteManualHistory();
    settle();
    EXPECT_EQ(server.requestCount(HistorySyncService::kDeletePath), 0u);
    EXPECT_FALSE(VLSyncUtils::isInFlight(Op::DeleteManual));
    EXPECT_EQ(column(kManual, 1, "removed"), 1);
}

}  // namespace

namespace {

class VLSyncUtilsThreadTest : public synctest::VLSyncTest {};

TEST_F(VLSyncUtilsThreadTest, OperationsStartFromBackgroundQueuesAndFinishOnTheMainThread) {
    clock->setSecondsSince1970(1'700'000'001.0);
    VelmoDatabase::addToHistory(kAuto, "", oneSong("a1"));
    // The automatic recogniser pushes from its own serial queue, the history
    // screen deletes from a global queue.
    platform::DispatchQueue::serial("com.zorvek.auto.queue")->sync([] { VLSyncUtils::pushAutoHistory(); });
    waitUntilIdle(VLSyncUtils::Operation::PushAuto);
    EXPECT_TRUE(VelmoDatabase::getAllPushableHistorys(kAuto, kUser).empty());

    server.historySync().addEntry(kUser, "auto_search", "p1", "1");
    VLSyncUtils::pullAutoHistory();
    // The service also hands back the entry pushed a moment ago: the row it was takes its id.
    ASSERT_TRUE(pumpUntil([] { return VelmoDatabase::getAllDisplayableHistorys("history2a").size() == 2; }));
    std::int64_t fetched = 0;
    for (const auto& row : VelmoDatabase::getAllDisplayableHistorys(kAuto)) {
        EXPECT_GT(row->serverID, 0);
        if (row->tracks.at(0).md5 == "p1") fetched = row->historyID;
    }
    VelmoDatabase::markHistoryRemovedInTable(kAuto, fetched, 1);
    platform::DispatchQueue::global()->sync([] { VLSyncUtils::deleteAutoHistory(); });
    waitUntilIdle(VLSyncUtils::Operation::DeleteAuto);
    EXPECT_EQ(server.requestCount(standin::HistorySyncService::kDeletePath), 1u);
    EXPECT_TRUE(VelmoDatabase::getAllRemovableHistoryFromTable(kAuto, kUser).ids.empty());
}

}  // namespace
