#include "account/LoginViewController.h"
#include "services/UserManager.h"
#include "services/VelmoDownloadManager.h"
#include "shell/ShellTestSupport.h"
#include "standin/AccountService.h"
#include "standin/HistorySyncService.h"
#include "storage/DBHistory2Item.h"
#include "storage/DatabaseQueue.h"
#include "support/AnswersHandled.h"
#include "support/EmailSignIn.h"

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
    void settle() { pumpUntil([] { return false; }, 0.3); }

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

}  // namespace
