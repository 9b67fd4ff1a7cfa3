#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/NotificationCenter.h"
#include "standin/HistorySyncService.h"
#include "storage/DBDownloadItem.h"
#include "storage/DBLocalItem.h"
#include "storage/DatabaseQueue.h"
#include "storage/DownloadFileLocation.h"
#include "storage/VLSyncTest.h"
#include "support/AnswersHandled.h"

namespace {

using Op = VLSyncUtils::Operation;
using standin::HistorySyncService;

class VLSyncUtilsDownloadTest : public synctest::VLSyncTest {
protected:
    // The handler is cleared before the base teardown because the pull test installs one that
    // captures a test-local vector; without this it could be called after that vector is gone.
    void TearDown() override {
        VLSyncUtils::setSyncDownloadedHandler(nullptr);
        VLSyncTest::TearDown();
    }
    // Inserts a row directly, with an explicit owner and state; the defaults give a finished
    // download owned by kUser. On failure the ASSERT_TRUE returns only from this helper, so the
    // calling test records the failure and keeps running.
    static void addDownload(const std::string& md5sum, std::int32_t state = DBDownloadItem::kStateDownloaded,
                            const std::string& user = kUser) {
        DBDownloadItem item;
        item.md5sum = md5sum;
        item.title = "Title " + md5sum;
        item.artist = "Artist";
        item.state = state;
        item.userID = user;
        item.time = "1700000000";
        ASSERT_TRUE(DBDownloadItem::addDownloadItem(item));
    }
    // Reads one column of the song's row as a number through count. md5sum and name are pasted
    // into the SQL unquoted, so neither may contain a quote.
    long long column(const std::string& md5sum, const std::string& name) {
        return count(VelmoDatabase::path(), "SELECT " + name + " FROM download WHERE md5sum = '" + md5sum + "'");
    }
    // Counts rows of every owner, not only the signed-in one.
    long long rows() { return count(VelmoDatabase::path(), "SELECT count(*) FROM download"); }

    // Who the synchronisation and the rows see signed in; "" signs out.
    void signInAs(const std::string& uid) {
        if (uid.empty()) {
            signOut();
            return;
        }
        signIn(uid);
        // kUser keeps the fixture's kToken; any other account gets "tok-" plus its uid, which is
        // the token the tests register it with through addUser.
        const std::string token = uid == kUser ? kToken : "tok-" + uid;
        // uid and token are captured by value, so the provider keeps answering with this account
        // until the next signInAs replaces it.
        VLSyncUtils::setCurrentUserProvider([uid, token] { return std::optional<VLSyncUser>(VLSyncUser{uid, token}); });
    }
    // A download of the song made on this device by whoever is signed in.
    static void downloadHere(const std::string& md5sum) {
        // userID is left unset on purpose: addOrReviveDownloadItem picks the owner, and the tests
        // show it takes the signed-in account. If that owner still owes the song's removal, it
        // marks the row revived instead of leaving serverid at 0.
        DBDownloadItem item;
        item.md5sum = md5sum;
        item.title = "Title " + md5sum;
        item.artist = "Artist";
        item.state = DBDownloadItem::kStateDownloaded;
        item.time = "1700000100";
        ASSERT_TRUE(DBDownloadItem::addOrReviveDownloadItem(item));
    }
    // The user's song listed by the service and by this device, then removed
    // here while the service cannot hear it: he owes its removal.
    void owesRemovalOf(const std::string& uid, const std::string& md5sum) {
        signInAs(uid);
        // Timestamp "1" is arbitrary. Pulling gives the row the service's positive id, which is
        // what makes its later removal count as known to the service.
        server.historySync().addEntry(uid, "download", md5sum, "1");
        VLSyncUtils::pullDownload();
        // Waits on serverid > 0 rather than on the row count, since only a row carrying the
        // service id owes a removal once marked removed.
        ASSERT_TRUE(pumpUntil([&] {
            return count(VelmoDatabase::path(),
                         "SELECT count(*) FROM download WHERE serverid > 0 AND md5sum = '" + md5sum + "'") == 1;
        }));
        // A removed value of 1 means removed here but not yet confirmed; a confirmed removal
        // becomes 2, as the delete test shows.
        DBDownloadItem::markDownloadItemRemoved(std::vector<std::string>{md5sum}, 1);
    }
    // The user's push, removals first, to its end.
    void pushAs(const std::string& uid) {
        signInAs(uid);
        VLSyncUtils::pushDownload();
        // Both operations are waited on because a push sends owed removals before the songs.
        ASSERT_TRUE(pumpUntil([] {
            return !VLSyncUtils::isInFlight(Op::PushDownload) && !VLSyncUtils::isInFlight(Op::DeleteDownload);
        }));
        settle();
    }
    // Counts this song's entries in the account's service list; the comparison adds 0 or 1 per
    // entry, and a result above 1 would mean the song is listed twice.
    std::size_t entriesOf(const std::string& uid, const std::string& md5sum) {
        std::size_t n = 0;
        for (const auto& entry : server.historySync().entries(uid, "download")) n += entry.md5sum == md5sum;
        return n;
    }
    std::string ownerOf(const std::string& md5sum) {
        std::string owner;
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
            // ifnull turns a NULL owner into "", and the result also stays "" when no row matches.
            SQLite::Statement stmt(db, "SELECT ifnull(userid, '') FROM download WHERE md5sum = ?");
            stmt.bind(1, md5sum);
            if (stmt.executeStep()) owner = stmt.getColumn(0).getString();
        });
        return owner;
    }
};

TEST_F(VLSyncUtilsDownloadTest, PushSendsFinishedDownloadsWithTimestampZero) {
    addDownload("d1");
    // d2 is still downloading and d4 belongs to another account, so neither may be sent.
    addDownload("d2", DBDownloadItem::kStateDownloading);  // not finished
    addDownload("d3");
    addDownload("d4", DBDownloadItem::kStateDownloaded, "someone else");

    VLSyncUtils::pushDownload();
    waitUntilIdle(Op::PushDownload);

    auto sent = server.requestsTo(HistorySyncService::kUpdatePath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].queryValue("token"), kToken);
    EXPECT_EQ(sent[0].queryValue("type"), "download");
    EXPECT_EQ(sent[0].formValue("uid"), kUser);
    // The payload lists d1 then d3, skipping d2 and d4, each with timestamp "0", as a JSON array
    // base64-encoded with the true flag.
    EXPECT_EQ(sent[0].formValue("data"),
              platform::base64Encode(R"([{"md5sum":"d1","timestamp":"0"},{"md5sum":"d3","timestamp":"0"}])", true));
    // After the service accepts the push, sent rows carry kPushedMarker; unsent rows keep serverid
    // 0, so a later push would pick them up.
    EXPECT_EQ(column("d1", "serverid"), DBDownloadItem::kPushedMarker);
    EXPECT_EQ(column("d3", "serverid"), DBDownloadItem::kPushedMarker);
    EXPECT_EQ(column("d2", "serverid"), 0);
    EXPECT_EQ(column("d4", "serverid"), 0);
    EXPECT_EQ(server.historySync().entries(kUser, "download").size(), 2u);
}

TEST_F(VLSyncUtilsDownloadTest, AnUnacceptedPushLeavesTheDownloadsUnsent) {
    addDownload("d1");
    // Each round resets the path and applies one failure. Exactly one request goes out per round
    // with no retry, and d1 stays unsent, so the next round sends it again.
    for (const auto& failure : failureCases()) {
        resetServerPath(HistorySyncService::kUpdatePath);
        failure.apply(server, HistorySyncService::kUpdatePath);
        VLSyncUtils::pushDownload();
        waitUntilIdle(Op::PushDownload);
        EXPECT_EQ(server.requestCount(HistorySyncService::kUpdatePath), 1u) << failure.what;
        EXPECT_EQ(column("d1", "serverid"), 0) << failure.what;
    }
}

TEST_F(VLSyncUtilsDownloadTest, ASecondPushWhileOneRunsSendsNothing) {
    addDownload("d1");
    server.hold(HistorySyncService::kUpdatePath);
    VLSyncUtils::pushDownload();
    // The held request keeps the first push in flight, so the second pushDownload finds it
    // running.
    ASSERT_TRUE(server.waitUntilHeld(HistorySyncService::kUpdatePath));
    EXPECT_TRUE(VLSyncUtils::isInFlight(Op::PushDownload));
    VLSyncUtils::pushDownload();
    server.release(HistorySyncService::kUpdatePath);
    waitUntilIdle(Op::PushDownload);
    settle();
    // Only the first push reaches the service, even after release and settling.
    EXPECT_EQ(server.requestCount(HistorySyncService::kUpdatePath), 1u);
}

TEST_F(VLSyncUtilsDownloadTest, PullAddsNewSongsAndHandsEveryOneToTheDownloadManager) {
    // "known" already has a local row titled "Title known", while the service gives it "Other
    // Title"; the pull must not overwrite it.
    addDownload("known");  // listed already, with its own title
    server.historySync().setSongInfo("new", "New Song", "New Artist");
    server.historySync().setSongInfo("known", "Other Title", "Artist");
    server.historySync().setSongInfo("onDisk", "On Disk", "Singer");
    auto newID = server.historySync().addEntry(kUser, "download", "new", "1600000000");
    server.historySync().addEntry(kUser, "download", "known", "1600000001");
    server.historySync().addEntry(kUser, "download", "onDisk", "1600000002");
    // Only the song whose file is on this device becomes local music.
    ASSERT_TRUE(platform::writeFileAtomically(DownloadFileLocation::pathForDownloadedFileWithTitle("On Disk", "Singer"),
                                              "mp3 bytes"));

    std::vector<std::string> handed;
    VLSyncUtils::setSyncDownloadedHandler(
        [&handed](const std::shared_ptr<DBDownloadItem>& item) { handed.push_back(item->md5sum.value_or("")); });
    int notices = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        VLSyncUtils::kNotificationUpdateUserSubInfo, [&notices](const platform::Notification&) { ++notices; });

    VLSyncUtils::pullDownload();
    // One notice is posted per pulled song here, so three notices mean every entry was processed.
    ASSERT_TRUE(pumpUntil([&] { return notices == 3; }));

    auto sent = server.requestsTo(HistorySyncService::kGetPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].queryValue("type"), "download");
    // A first pull asks from max_id 0, in pages of 100 entries.
    EXPECT_EQ(sent[0].queryValue("max_id"), "0");
    EXPECT_EQ(sent[0].queryValue("count"), "100");
    EXPECT_EQ(sent[0].formValue("uid"), kUser);

    // Every service entry is handed to the download manager in service order, including the one
    // already listed.
    EXPECT_EQ(handed, (std::vector<std::string>{"new", "known", "onDisk"}));
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(column("new", "serverid"), newID);
    EXPECT_EQ(column("new", "state"), DBDownloadItem::kStateDownloaded);
    EXPECT_EQ(column("new", "removed"), 0);
    // A new row takes its id from the service entry, title and artist from the song info, and time
    // from the entry timestamp.
    EXPECT_EQ(count(VelmoDatabase::path(), "SELECT count(*) FROM download WHERE md5sum = 'new' AND userid = 'u42' "
                                           "AND title = 'New Song' AND artist = 'New Artist' AND time = '1600000000'"),
              1);
    EXPECT_EQ(count(VelmoDatabase::path(), "SELECT count(*) FROM download WHERE md5sum = 'known' AND title = 'Title known'"),
              1);  // left unchanged
    // Only the song whose file exists at the path pathForDownloadedFileWithTitle gives becomes a
    // local item.
    auto local = DBLocalItem::getAllLocal(*VelmoDatabase::queue());
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0]->md5sum, "onDisk");
    EXPECT_EQ(local[0]->path, DownloadFileLocation::pathForDownloadedFileWithTitle("On Disk", "Singer").string());
}

TEST_F(VLSyncUtilsDownloadTest, AnUnacceptedPullChangesNothing) {
    server.historySync().addEntry(kUser, "download", "d1", "1");
    int notices = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        VLSyncUtils::kNotificationUpdateUserSubInfo, [&notices](const platform::Notification&) { ++notices; });
    for (const auto& failure : failureCases()) {
        resetServerPath(HistorySyncService::kGetPath);
        failure.apply(server, HistorySyncService::kGetPath);
        VLSyncUtils::pullDownload();
        // The wait is for the single answer to be handled, not for idleness, so the failed
        // response has surely been processed before the row check.
        ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, HistorySyncService::kGetPath, 1); }))
            << failure.what;
        settle();
        EXPECT_EQ(rows(), 0) << failure.what;
    }
    // A failed pull posts no notice in any round.
    EXPECT_EQ(notices, 0);
}

TEST_F(VLSyncUtilsDownloadTest, DeleteSendsRemovalsTheServiceKnowsAndConfirmsThem) {
    // "fetched" gets a service id by pull, and "pushed" gets kPushedMarker by push. "never sent"
    // has serverid 0, so the service does not know it, and "kept" is never removed.
    server.historySync().addEntry(kUser, "download", "fetched", "1");
    VLSyncUtils::pullDownload();
    ASSERT_TRUE(pumpUntil([&] { return rows() == 1; }));
    addDownload("pushed");
    VLSyncUtils::pushDownload();
    waitUntilIdle(Op::PushDownload);
    addDownload("never sent");
    addDownload("kept");

    DBDownloadItem::markDownloadItemRemoved(std::vector<std::string>{"fetched", "pushed", "never sent"}, 1);
    VLSyncUtils::deleteDownload();
    waitUntilIdle(Op::DeleteDownload);

    auto sent = server.requestsTo(HistorySyncService::kDeletePath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].queryValue("token"), kToken);
    EXPECT_EQ(sent[0].queryValue("type"), "download");
    EXPECT_EQ(sent[0].formValue("uid"), kUser);
    // Unlike a history row, a download pushed from here carries the unsigned
    // pushed marker, which counts as known to the service.
    auto data = nlohmann::json::parse(*standin::HistorySyncService::decodeUrlSafeBase64(*sent[0].formValue("data")));
    EXPECT_EQ(data, nlohmann::json({"fetched", "pushed"}));
    // Confirmed removals go from 1 to 2. "never sent" stays 1 because the service never listed it,
    // and "kept" stays 0.
    EXPECT_EQ(column("fetched", "removed"), 2);
    EXPECT_EQ(column("pushed", "removed"), 2);
    EXPECT_EQ(column("never sent", "removed"), 1);
    EXPECT_EQ(column("kept", "removed"), 0);
    EXPECT_TRUE(server.historySync().entries(kUser, "download").empty());

    // "never sent" still has removed 1 but is not known to the service, so no request goes out.
    VLSyncUtils::deleteDownload();  // nothing removable is left
    settle();
    EXPECT_EQ(server.requestCount(HistorySyncService::kDeletePath), 1u);
}

// The song is downloaded again while its removal is on its way: the
// service's yes to the removal must not take the new download off the list.
TEST_F(VLSyncUtilsDownloadTest, ASongDownloadedAgainWhileItsRemovalIsSentStaysListed) {
    server.historySync().addEntry(kUser, "download", "fetched", "1");
    VLSyncUtils::pullDownload();
    ASSERT_TRUE(pumpUntil([&] { return rows() == 1; }));
    DBDownloadItem::markDownloadItemRemoved(std::vector<std::string>{"fetched"}, 1);
    server.hold(HistorySyncService::kDeletePath);
    VLSyncUtils::deleteDownload();
    ASSERT_TRUE(server.waitUntilHeld(HistorySyncService::kDeletePath));

    DBDownloadItem again;
    again.md5sum = "fetched";
    again.title = "Title fetched";
    again.artist = "Artist";
    again.state = DBDownloadItem::kStateDownloaded;
    again.userID = kUser;
    again.time = "1700000100";
    // Reviving the row while the removal is held resets removed to 0.
    ASSERT_TRUE(DBDownloadItem::addOrReviveDownloadItem(again));
    ASSERT_EQ(column("fetched", "removed"), 0);

    server.release(HistorySyncService::kDeletePath);
    waitUntilIdle(Op::DeleteDownload);
    EXPECT_EQ(server.requestCount(HistorySyncService::kDeletePath), 1u);
    // The confirmation that arrives afterwards must only affect the removal that was sent, leaving
    // the revived row listed.
    EXPECT_EQ(column("fetched", "removed"), 0) << "the new download is still listed";
    auto listed = DBDownloadItem::getAllDownloaded();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->md5sum, "fetched");
}

// A file written by an earlier version kept a song downloaded again over an
// unconfirmed removal as a listed row under the revived marker, with no
// removal kept apart: the removal still goes first, once, then the song.
TEST_F(VLSyncUtilsDownloadTest, ARowAnEarlierVersionLeftWaitingSendsItsRemovalThenIsPushed) {
    server.historySync().addEntry(kUser, "download", "old", "1");
    VelmoDatabase::queue()->inDatabase([](SQLite::Database& db) {
        // The row is written straight into the table, the way an earlier version stored it:
        // listed, with removed 0 and the marker in serverid.
        db.exec("INSERT INTO download (md5sum, title, artist, state, userid, serverid, removed, time) "
                "VALUES ('old', 'Old', 'Band', 4, 'u42', 4294967294, 0, '1700000000')");
    });
    VLSyncUtils::pushDownload();
    // The row reaches kPushedMarker only once its removal has been confirmed and the song pushed
    // after it.
    ASSERT_TRUE(pumpUntil([&] { return column("old", "serverid") == DBDownloadItem::kPushedMarker; }));
    waitUntilIdle(Op::PushDownload);
    // Exactly one removal goes out before the song is pushed.
    EXPECT_EQ(server.requestCount(HistorySyncService::kDeletePath), 1u);
    auto listed = server.historySync().entries(kUser, "download");
    ASSERT_EQ(listed.size(), 1u) << "the song is listed once";
    EXPECT_EQ(listed[0].md5sum, "old");
    // A later delete finds nothing owed and sends no second request.
    VLSyncUtils::deleteDownload();
    settle();
    EXPECT_EQ(server.requestCount(HistorySyncService::kDeletePath), 1u) << "nothing more is owed";
}

// The service applies a push and a removal in the order they arrive: the
// list never has both on their way. Whichever is held, the other waits for
// it and goes out after it.
TEST_F(VLSyncUtilsDownloadTest, APushAndARemovalAreNeverOnTheirWayTogether) {
    struct Case {
        std::string what;
        const char* heldPath;
        const char* waitingPath;
        bool pushFirst;
    };
    const std::vector<Case> cases{
        {"a removal while a push is on its way", HistorySyncService::kUpdatePath, HistorySyncService::kDeletePath, true},
        {"a push while a removal is on its way", HistorySyncService::kDeletePath, HistorySyncService::kUpdatePath, false},
    };
    // The round number makes fresh song names per case, because rows and service entries from the
    // first case remain.
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fetched = "fetched" + std::to_string(round), fresh = "fresh" + std::to_string(round);
        ++round;
        server.historySync().addEntry(kUser, "download", fetched, "1");
        VLSyncUtils::pullDownload();
        ASSERT_TRUE(pumpUntil([&] {
            return count(VelmoDatabase::path(), "SELECT count(*) FROM download WHERE md5sum = '" + fetched + "'") == 1;
        }));
        // Clearing the log makes the request counts below cover this case only.
        server.clearLog();
        // true downloads and pushes the fresh song; false marks the pulled song removed and asks
        // for its removal.
        auto ask = [&](bool push) {
            if (push) {
                addDownload(fresh);
                VLSyncUtils::pushDownload();
            } else {
                DBDownloadItem::markDownloadItemRemoved(std::vector<std::string>{fetched}, 1);
                VLSyncUtils::deleteDownload();
            }
        };
        server.hold(c.heldPath);
        ask(c.pushFirst);
        ASSERT_TRUE(server.waitUntilHeld(c.heldPath));
        ask(!c.pushFirst);
        settle();
        // While the held request is unanswered, the other operation has sent nothing.
        EXPECT_EQ(server.requestCount(c.waitingPath), 0u) << "not while the other is on its way";
        server.release(c.heldPath);
        // After release, the waiting operation goes out and its answer is handled.
        ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, c.waitingPath, 1); }));
        waitUntilIdle(Op::PushDownload);
        waitUntilIdle(Op::DeleteDownload);
        EXPECT_EQ(server.requestCount(c.heldPath), 1u);
        EXPECT_EQ(server.requestCount(c.waitingPath), 1u);
        std::vector<std::string> listed;
        for (const auto& entry : server.historySync().entries(kUser, "download")) listed.push_back(entry.md5sum);
        // The removed song is gone from the service list and the fresh song is listed once,
        // whichever went first.
        EXPECT_EQ(std::count(listed.begin(), listed.end(), fetched), 0);
        EXPECT_EQ(std::count(listed.begin(), listed.end(), fresh), 1);
    }
}

// The song downloaded again over its own unconfirmed removal goes out once
// that removal is confirmed, also when only the removal was asked for.
TEST_F(VLSyncUtilsDownloadTest, ASongDownloadedAgainIsPushedOnceItsRemovalIsConfirmed) {
    server.historySync().addEntry(kUser, "download", "fetched", "1");
    VLSyncUtils::pullDownload();
    ASSERT_TRUE(pumpUntil([&] { return rows() == 1; }));
    DBDownloadItem::markDownloadItemRemoved(std::vector<std::string>{"fetched"}, 1);
    DBDownloadItem again;
    again.md5sum = "fetched";
    again.title = "Title fetched";
    again.artist = "Artist";
    again.state = DBDownloadItem::kStateDownloaded;
    // The owner still owes the removal of this song, so the revive sets kRevivedMarker rather than
    // leaving the row ready to push.
    ASSERT_TRUE(DBDownloadItem::addOrReviveDownloadItem(again));
    ASSERT_EQ(column("fetched", "serverid"), DBDownloadItem::kRevivedMarker) << "waits for its removal";

    // Only the removal is asked for, yet the wait expects the song pushed as well once the removal
    // is confirmed.
    VLSyncUtils::deleteDownload();
    ASSERT_TRUE(pumpUntil([&] { return column("fetched", "serverid") == DBDownloadItem::kPushedMarker; }));
    waitUntilIdle(Op::PushDownload);
    EXPECT_EQ(server.requestCount(HistorySyncService::kDeletePath), 1u);
    // Each path is used once: one removal, then one push.
    EXPECT_EQ(server.requestCount(HistorySyncService::kUpdatePath), 1u);
    auto listed = server.historySync().entries(kUser, "download");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].md5sum, "fetched");
}

TEST_F(VLSyncUtilsDownloadTest, AnUnacceptedDeleteKeepsTheRemovalPending) {
    server.historySync().addEntry(kUser, "download", "fetched", "1");
    VLSyncUtils::pullDownload();
    ASSERT_TRUE(pumpUntil([&] { return rows() == 1; }));
    DBDownloadItem::markDownloadItemRemoved(std::vector<std::string>{"fetched"}, 1);
    // Every failing delete leaves removed at 1, so the next attempt sends the removal again.
    for (const auto& failure : failureCases()) {
        resetServerPath(HistorySyncService::kDeletePath);
        failure.apply(server, HistorySyncService::kDeletePath);
        VLSyncUtils::deleteDownload();
        waitUntilIdle(Op::DeleteDownload);
        EXPECT_EQ(server.requestCount(HistorySyncService::kDeletePath), 1u) << failure.what;
        EXPECT_EQ(column("fetched", "removed"), 1) << failure.what;
    }
}

// Only the new owner's own unconfirmed removal of a song holds his download
// of it back: another account's removal of the song, or his own removal of
// another song, leaves it to go out with his next push.
TEST_F(VLSyncUtilsDownloadTest, OnlyTheOwnersOwnRemovalOfTheSongHoldsHisDownloadBack) {
    server.historySync().addUser("u77", "tok-u77");
    owesRemovalOf(kUser, "m1");

    // Another account downloads the song u42 still owes the removal of.
    signInAs("u77");
    downloadHere("m1");
    EXPECT_EQ(ownerOf("m1"), "u77");
    EXPECT_EQ(column("m1", "serverid"), 0) << "u77 owes no removal of it";
    EXPECT_TRUE(DBDownloadItem::getAllOwedRemovalsWithUserID("u77").empty());

    // Signed out, another song is downloaded; u42, owing only m1's removal, adopts it.
    signInAs("");
    downloadHere("m2");
    signInAs(kUser);
    // m2 was downloaded while signed out and has no owner until updateUserID gives it to kUser.
    // Because kUser owes no removal of m2, serverid stays 0.
    VelmoDatabase::updateUserID(kUser);
    EXPECT_EQ(ownerOf("m2"), kUser);
    EXPECT_EQ(column("m2", "serverid"), 0) << "u42 owes no removal of m2";

    // u77's push lists m1 for u77 and sends no removal.
    pushAs("u77");
    EXPECT_EQ(server.requestCount(HistorySyncService::kDeletePath), 0u) << "u77 owes nothing";
    EXPECT_EQ(entriesOf("u77", "m1"), 1u);
    // kUser's push then sends its removal of m1 first and lists only m2.
    pushAs(kUser);
    EXPECT_EQ(server.requestCount(HistorySyncService::kDeletePath), 1u) << "u42's removal of m1";
    EXPECT_EQ(entriesOf(kUser, "m1"), 0u);
    EXPECT_EQ(entriesOf(kUser, "m2"), 1u);
}

// The song changes owner three times, each removal unheard: u42's download
// waits for u42's own removal. u77's confirmed removal does not let it out
// before, which would list it twice for u42 and lose it with his removal.
TEST_F(VLSyncUtilsDownloadTest, AnotherAccountsConfirmedRemovalLeavesThisAccountsSongWaiting) {
    server.historySync().addUser("u77", "tok-u77");
    owesRemovalOf(kUser, "m1");
    signInAs("u77");
    downloadHere("m1");
    // Marking the row pushed and adding the service entry by hand reproduces u77's push without a
    // request.
    DBDownloadItem::markDownloadItemPushed("m1");
    server.historySync().addEntry("u77", "download", "m1", "0");  // as that push left it
    // u77 now also owes a removal of m1, unsent.
    DBDownloadItem::markDownloadItemRemoved(std::vector<std::string>{"m1"}, 1);
    signInAs(kUser);
    // kUser downloads m1 again while still owing the removal from owesRemovalOf, so the row
    // becomes his and waits revived.
    downloadHere("m1");
    ASSERT_EQ(ownerOf("m1"), kUser);
    ASSERT_EQ(column("m1", "serverid"), DBDownloadItem::kRevivedMarker);

    // u77's removal is confirmed.
    signInAs("u77");
    // Signed in as u77, the delete sends only u77's own removal.
    VLSyncUtils::deleteDownload();
    waitUntilIdle(Op::DeleteDownload);
    settle();
    ASSERT_EQ(entriesOf("u77", "m1"), 0u);
    // u77's confirmation must not release the row while kUser's own removal is still owed.
    EXPECT_EQ(column("m1", "serverid"), DBDownloadItem::kRevivedMarker) << "still waits for u42's own removal";

    // u42's removal fails once, then is heard: he lists the song once.
    server.fail(HistorySyncService::kDeletePath, standin::Failure::ServerError, 1);
    pushAs(kUser);
    // The one remaining entry is the one owesRemovalOf created.
    EXPECT_EQ(entriesOf(kUser, "m1"), 1u) << "the old entry only";
    // On the second push the removal is confirmed and the song pushed after it, so the song is
    // listed once and the row reaches kPushedMarker.
    pushAs(kUser);
    EXPECT_EQ(entriesOf(kUser, "m1"), 1u);
    EXPECT_EQ(column("m1", "serverid"), DBDownloadItem::kPushedMarker);
}

}  // namespace
