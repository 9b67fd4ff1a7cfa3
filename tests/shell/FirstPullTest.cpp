#include <chrono>

#include "account/LoginViewController.h"
#include "services/UserManager.h"
#include "services/VelmoDownloadManager.h"
#include "shell/ShellTestSupport.h"
#include "standin/AccountService.h"
#include "standin/HistorySyncService.h"
#include "standin/MusicService.h"
#include "storage/DBHistory2Item.h"
#include "storage/VLSyncUtils.h"
#include "storage/DatabaseQueue.h"
#include "support/AnswersHandled.h"
#include "support/EmailSignIn.h"
#include "support/ExcusedLongWaits.h"

namespace {

using standin::HistorySyncService;

constexpr const char* kGet = HistorySyncService::kGetPath;

// The service lists the user's history and downloads; he signs in on this
// device. The sign-in pulls the three lists: a program that ends before
// their answers pulls them at its next start, until they were kept once.
class FirstPullTest : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        UserManager::closeForRelaunch();
        VelmoDownloadManager::relaunchForTests();
        server.account().addUser("ann@example.com", "secret1", "101", "tok-101");
        server.historySync().addUser("101", "tok-101");
        server.historySync().setSongInfo("d1", "Downloaded", "Band");
        server.historySync().addEntry("101", "download", "d1", "1600000000");
        server.historySync().addEntry("101", "active_search", "h1", "1600000001.5");
        server.historySync().addEntry("101", "auto_search", "a1", "1600000002.5");
    }
    void TearDown() override {
        server.release(kGet);
        endProgram();
        ShellTest::TearDown();
    }

    // The e-mail sign-in and the steps the login screen runs after it.
    void signIn() {
        testsupport::signInWithEmail("ann@example.com", "secret1", [this](const std::function<bool()>& pred) { return pumpUntil(pred); });
        ASSERT_TRUE(UserManager::currentUser());
        LoginViewController::runAfterLoginSteps();
    }
    // Whatever was in memory goes; the files stay.
    void endProgram() {
        delegate.reset();
        VLController::sharedInstance().setRootNavigationController(nullptr);
        VelmoDownloadManager::relaunchForTests();
        UserManager::closeForRelaunch();
        VelmoDatabase::closeForRelaunch();
    }
    // A new start of the program, through to the end of the pulls it makes.
    void startAgain(std::size_t pullsBefore, std::size_t pulls) {
        endProgram();
        launch();
        ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, kGet, pullsBefore + pulls); }));
        settle();
        EXPECT_EQ(server.requestCount(kGet), pullsBefore + pulls);
    }
    // Pulls store what they brought off the main thread: let them end first.
    void settle() {
        ASSERT_TRUE(pumpUntil([] { return !VLSyncUtils::isPulling(); }));
        pumpUntil([] { return false; }, 0.3);
        ASSERT_TRUE(pumpUntil([] { return !VLSyncUtils::isPulling(); }));
    }

    struct Rows {
        long long manual, automatic, downloads;
        bool operator==(const Rows&) const = default;
    };
    static Rows rowsOf(const std::string& uid) {
        Rows rows{};
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
            auto countOf = [&](const std::string& table) {
                SQLite::Statement stmt(db, "SELECT count(*) FROM " + table + " WHERE userid = ? AND serverid > 0");
                stmt.bind(1, uid);
                stmt.executeStep();
                return stmt.getColumn(0).getInt64();
            };
            rows = {countOf(DBHistory2Item::kManualTable), countOf(DBHistory2Item::kAutoTable), countOf("download")};
        });
        return rows;
    }
};

TEST_F(FirstPullTest, APullTheProgramEndedBeforeRunsAtLaterStartsUntilItWasKeptOnce) {
    launch();
    settle();
    EXPECT_EQ(server.requestCount(kGet), 0u) << "nobody is signed in";

    server.hold(kGet);
    signIn();
    ASSERT_TRUE(server.waitUntilHeld(kGet, 3));
    // The program ends while the answers are on their way: its connections
    // close unanswered.
    endProgram();
    server.fail(kGet, standin::Failure::Drop, 3);
    server.release(kGet);
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, kGet, 3); }));
    EXPECT_EQ(rowsOf("101"), (Rows{0, 0, 0}));

    // A start whose pulls fail keeps them owed as well.
    server.fail(kGet, standin::Failure::ServerError, 3);
    startAgain(3, 3);
    EXPECT_EQ(rowsOf("101"), (Rows{0, 0, 0}));

    startAgain(6, 3);
    EXPECT_EQ(rowsOf("101"), (Rows{1, 1, 1}));
    EXPECT_TRUE(VelmoDownloadManager::sharedInstance()->entryFor(std::string("d1"))) << "listed as downloaded";

    // Kept once, the lists are not pulled again at a start.
    startAgain(9, 0);
    EXPECT_EQ(rowsOf("101"), (Rows{1, 1, 1}));
}

// The sign-in's pulls answered, no later start pulls again; another account
// signed in later has his own first pulls.
TEST_F(FirstPullTest, PullsKeptAtTheSignInAreNotMadeAgainAndEachAccountHasItsOwn) {
    launch();
    signIn();
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, kGet, 3); }));
    settle();
    EXPECT_EQ(rowsOf("101"), (Rows{1, 1, 1}));
    startAgain(3, 0);

    server.account().addUser("bob@example.com", "secret2", "102", "tok-102");
    server.historySync().addUser("102", "tok-102");
    server.historySync().addEntry("102", "active_search", "h2", "1600000003.5");
    UserManager::currentUser()->logOut();
    server.hold(kGet);
    bool done = false;
    UserManager::logInWithEmailInBackground("bob@example.com", "secret2",
                                            [&](bool, const std::optional<platform::Error>&) { done = true; });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    LoginViewController::runAfterLoginSteps();
    ASSERT_TRUE(server.waitUntilHeld(kGet, 3));
    endProgram();
    server.fail(kGet, standin::Failure::Drop, 3);
    server.release(kGet);
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, kGet, 6); }));

    startAgain(6, 3);
    EXPECT_EQ(rowsOf("102"), (Rows{1, 0, 0}));
    EXPECT_EQ(rowsOf("101"), (Rows{1, 1, 1}));
    startAgain(9, 0);
}

// What each account owes the service from this computer goes out at its
// sign-in and at each start while it is signed in, not at its next change.
class OwedRequestsTest : public FirstPullTest {
protected:
    static constexpr const char* kDelete = HistorySyncService::kDeletePath;

    void SetUp() override {
        FirstPullTest::SetUp();
        server.account().addUser("bob@example.com", "secret2", "102", "tok-102");
        server.historySync().addUser("102", "tok-102");
    }
    void signInAs(const std::string& email, const std::string& password) {
        if (UserManager::currentUser()) UserManager::currentUser()->logOut();
        testsupport::signInWithEmail(email, password, [this](const std::function<bool()>& pred) { return pumpUntil(pred); });
        ASSERT_TRUE(UserManager::currentUser());
        LoginViewController::runAfterLoginSteps();
        waitForTheLists();
    }
    // Until nothing the synchronisation sent is on its way.
    void waitForTheLists() {
        ASSERT_TRUE(pumpUntil([] {
            for (auto op : {VLSyncUtils::Operation::PushManual, VLSyncUtils::Operation::PushAuto,
                            VLSyncUtils::Operation::PushDownload, VLSyncUtils::Operation::DeleteManual,
                            VLSyncUtils::Operation::DeleteAuto, VLSyncUtils::Operation::DeleteDownload})
                if (VLSyncUtils::isInFlight(op)) return false;
            return !VLSyncUtils::isPulling();
        }));
        settle();
    }
    // The signed-in user downloads the song to its end on this computer.
    void download(const std::string& md5) {
        server.music().addSong(md5, std::string(300, 'x'), md5 + ".mp3");
        auto item = std::make_shared<DBDownloadItem>();
        item->md5sum = md5;
        item->title = "Title " + md5;
        item->artist = "Band";
        VelmoDownloadManager::sharedInstance()->start(item);
        ASSERT_TRUE(pumpUntil([&] { return item->state == DBDownloadItem::kStateDownloaded; }));
        waitForTheLists();
    }
    std::size_t entriesOf(const std::string& uid, const std::string& type, const std::string& md5) {
        std::size_t n = 0;
        for (const auto& entry : server.historySync().entries(uid, type)) n += entry.md5sum == md5;
        return n;
    }
};

// Ann removes a song while the service does not hear it; Bob downloads it on
// this computer. Ann's removal goes out when she signs in again (it fails)
// and at the next start (heard), once; the start after sends it no more.
TEST_F(OwedRequestsTest, AnAccountsKeptRemovalGoesOutAtItsSignInAndAtEachStartUntilHeard) {
    launch();
    signInAs("ann@example.com", "secret1");
    download("m1");
    ASSERT_EQ(entriesOf("101", "download", "m1"), 1u);
    server.fail(kDelete, standin::Failure::ServerError, 1);
    VelmoDownloadManager::sharedInstance()->remove(VelmoDownloadManager::sharedInstance()->entryFor(std::string("m1")));
    waitForTheLists();
    ASSERT_EQ(server.requestCount(kDelete), 1u);

    signInAs("bob@example.com", "secret2");
    download("m1");
    ASSERT_EQ(entriesOf("102", "download", "m1"), 1u);

    server.fail(kDelete, standin::Failure::ServerError, 1);
    signInAs("ann@example.com", "secret1");
    EXPECT_EQ(server.requestCount(kDelete), 2u) << "sent at her sign-in";
    EXPECT_EQ(entriesOf("101", "download", "m1"), 1u) << "not heard yet";

    startAgain(server.requestCount(kGet), 0);
    waitForTheLists();
    EXPECT_EQ(server.requestCount(kDelete), 3u) << "sent again at the start";
    EXPECT_EQ(entriesOf("101", "download", "m1"), 0u);
    EXPECT_EQ(entriesOf("102", "download", "m1"), 1u) << "Bob's own entry stays";

    startAgain(server.requestCount(kGet), 0);
    waitForTheLists();
    EXPECT_EQ(server.requestCount(kDelete), 3u) << "released by her confirmation";
}

// A recognition made signed out goes out at the sign-in that adopts it; one
// whose push failed goes out at the next start, not at the next recognition.
TEST_F(OwedRequestsTest, RecognitionsNeverPushedGoOutAtTheSignInAndAtTheNextStart) {
    launch();
    ASSERT_TRUE(VelmoDatabase::addToHistory(DBHistory2Item::kManualTable, "",
                                            std::string(R"([{"name":"S","artist_name":"A","album":"","image":"r0"}])")));
    signInAs("ann@example.com", "secret1");
    EXPECT_EQ(entriesOf("101", "active_search", "r0"), 1u) << "recorded signed out, sent at the sign-in";
    server.fail(HistorySyncService::kUpdatePath, standin::Failure::ServerError, 1);
    ASSERT_TRUE(VelmoDatabase::addToHistory(DBHistory2Item::kManualTable, "",
                                            std::string(R"([{"name":"S","artist_name":"A","album":"","image":"r1"}])")));
    VLSyncUtils::pushManualHistory();
    waitForTheLists();
    ASSERT_EQ(entriesOf("101", "active_search", "r1"), 0u);

    // The failed answer leaves open whether it arrived: the start looks for
    // it in the list first, and pushes it as it was not there.
    startAgain(server.requestCount(kGet), 1);
    waitForTheLists();
    EXPECT_EQ(entriesOf("101", "active_search", "r1"), 1u);
    startAgain(server.requestCount(kGet), 0);
    waitForTheLists();
    EXPECT_EQ(entriesOf("101", "active_search", "r1"), 1u) << "pushed once";
}

// The push reaches the service, which keeps it, and its answer is lost on
// the way back (or the program ends before it comes). The next start finds
// the recognition in the list and pushes nothing: every computer that pulls
// the list sees it once.
TEST_F(OwedRequestsTest, APushWhoseAnswerWasLostAfterTheServiceKeptItIsNotPushedAgain) {
    launch();
    signInAs("ann@example.com", "secret1");
    for (const bool programEnds : {false, true}) {
        SCOPED_TRACE(programEnds ? "the program ends first" : "the answer is dropped");
        const std::string song = programEnds ? "r2" : "r1";
        if (programEnds) server.hold(HistorySyncService::kUpdatePath);
        else server.fail(HistorySyncService::kUpdatePath, standin::Failure::DropAfterWork, 1);
        ASSERT_TRUE(VelmoDatabase::addToHistory(
            DBHistory2Item::kManualTable, "",
            std::string(R"([{"name":"S","artist_name":"A","album":"","image":")") + song + R"("}])"));
        VLSyncUtils::pushManualHistory();
        if (programEnds) {
            // The push reads and marks its rows on the database's queue first.
            ASSERT_TRUE(pumpUntil([&] {
                return server.waitUntilHeld(HistorySyncService::kUpdatePath, 1, std::chrono::milliseconds(0));
            }));
            endProgram();
            server.fail(HistorySyncService::kUpdatePath, standin::Failure::DropAfterWork, 1);
            server.release(HistorySyncService::kUpdatePath);
            ASSERT_TRUE(pumpUntil(
                [&] { return testsupport::answersHandled(server, HistorySyncService::kUpdatePath, 1); }));
        } else {
            waitForTheLists();
        }
        ASSERT_EQ(entriesOf("101", "active_search", song), 1u) << "the service kept it";

        const auto pushes = server.requestCount(HistorySyncService::kUpdatePath);
        startAgain(server.requestCount(kGet), 1);
        waitForTheLists();
        startAgain(server.requestCount(kGet), 0);
        waitForTheLists();
        EXPECT_EQ(entriesOf("101", "active_search", song), 1u) << "listed once";
        EXPECT_EQ(server.requestCount(HistorySyncService::kUpdatePath), pushes) << "not pushed again";
        long long withItsId = 0;
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
            withItsId = db.execAndGet("SELECT count(*) FROM history2m WHERE serverid > 0 AND result LIKE '%\"" +
                                      song + "\"%'")
                            .getInt64();
        });
        EXPECT_EQ(withItsId, 1) << "the row took the service's id";
        server.clearLog();
    }
}

// A data root the previous version left: a list marked pulled after its
// first full page (the rule of that time) while the service holds more. The
// first start after the upgrade reads every list to its end once, and no
// later start pulls again.
TEST_F(FirstPullTest, ListsMarkedUnderTheEarlierRuleAreReadToTheirEndOnce) {
    launch();
    signIn();
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, kGet, 3); }));
    settle();
    for (int i = 0; i < 150; ++i)
        server.historySync().addEntry("101", "active_search", "m" + std::to_string(i),
                                      std::to_string(1600000100 + i));
    // As the previous version left it: the first full page held, the list
    // marked, and no positions kept.
    long long pageEnd = 0;
    for (const auto& entry : server.historySync().entries("101", "active_search"))
        if (entry.md5sum == "m98") pageEnd = entry.id;
    {
    testsupport::ExcusedLongWaits setUp("the test's own rows, as a previous run left them");
    VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
        for (int i = 0; i < 99; ++i) {
            const std::string song = "m" + std::to_string(i);
            SQLite::Statement stmt(db, "INSERT INTO history2m (time, path, result, recognized, removed, serverid, "
                                       "userid) VALUES (?, '', ?, 1, 0, ?, '101')");
            stmt.bind(1, std::to_string(1600000100 + i));
            stmt.bind(2, R"([{"name":"","artist_name":"","album":"","image":")" + song + R"("}])");
            stmt.bind(3, static_cast<std::int64_t>(pageEnd - 98 + i));
            stmt.exec();
        }
        db.exec("DROP TABLE sync_pull_position");
    });
    }
    ASSERT_EQ(rowsOf("101"), (Rows{100, 1, 1}));

    startAgain(3, 3);
    for (const auto& request : server.requestsTo(kGet))
        if (request.queryValue("type") == "active_search" && request.queryValue("max_id") != "0")
            EXPECT_EQ(request.queryValue("max_id"), std::to_string(pageEnd)) << "from the first page's end";
    EXPECT_EQ(rowsOf("101"), (Rows{151, 1, 1}));
    startAgain(6, 0);
    EXPECT_EQ(rowsOf("101"), (Rows{151, 1, 1}));
}

// The data root as the previous version left it: an account's two
// recognitions pushed from here (server id -1, held by the service under the
// time they went with). The first pull after the upgrade (Ann: no pull marks,
// as before they existed), or a sign-in again after another account (Bob:
// marks kept), keeps them as the two rows they are.
TEST_F(OwedRequestsTest, AnUpgradedDataRootKeepsItsPushedRecognitionsOnce) {
    struct Account {
        std::string email, password, uid;
        bool withMarks;
        std::string other, otherPassword;
    };
    const std::vector<Account> accounts{{"ann@example.com", "secret1", "101", false, "bob@example.com", "secret2"},
                                        {"bob@example.com", "secret2", "102", true, "ann@example.com", "secret1"}};
    const std::string table = DBHistory2Item::kManualTable;
    launch();
    for (const auto& account : accounts) {
        SCOPED_TRACE(account.uid);
        signInAs(account.email, account.password);
        VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
            for (const std::string song : {"r1", "r2"}) {
                const std::string time = song == "r1" ? "1700000001.250000" : "1700000002.500000";
                SQLite::Statement stmt(db, "INSERT INTO " + table +
                                               " (time, path, result, recognized, removed, serverid, userid) "
                                               "VALUES (?, '', ?, 1, 0, -1, ?)");
                stmt.bind(1, time);
                stmt.bind(2, R"([{"name":"S","artist_name":"A","album":"","image":")" + song + R"("}])");
                stmt.bind(3, account.uid);
                stmt.exec();
                server.historySync().addEntry(account.uid, "active_search", song, time);
            }
            if (!account.withMarks) {
                SQLite::Statement marks(db, "DELETE FROM sync_pulled WHERE userid = ?");
                marks.bind(1, account.uid);
                marks.exec();
            }
        });
        auto pushedRows = [&] {
            long long n = 0;
            VelmoDatabase::queue()->inDatabase([&](SQLite::Database& db) {
                SQLite::Statement stmt(db, "SELECT count(*) FROM " + table +
                                               " WHERE userid = ? AND (result LIKE '%\"r1\"%' OR result LIKE '%\"r2\"%')");
                stmt.bind(1, account.uid);
                stmt.executeStep();
                n = stmt.getColumn(0).getInt64();
            });
            return n;
        };
        ASSERT_EQ(pushedRows(), 2);

        startAgain(server.requestCount(kGet), account.withMarks ? 0 : 3);
        EXPECT_EQ(pushedRows(), 2) << "the start's pull";
        signInAs(account.other, account.otherPassword);
        signInAs(account.email, account.password);
        EXPECT_EQ(pushedRows(), 2) << "signed in again";
    }
}

}  // namespace
