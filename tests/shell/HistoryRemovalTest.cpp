#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "account/LoginViewController.h"
#include "library/HistoryViewController.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Directories.h"
#include "platform/foundation/UserDefaults.h"
#include "services/UserManager.h"
#include "services/VelmoDownloadManager.h"
#include "shell/ShellTestSupport.h"
#include "standin/AccountService.h"
#include "standin/HistorySyncService.h"
#include "storage/DBHistory2Item.h"
#include "storage/DatabaseQueue.h"
#include "storage/VLSyncUtils.h"
#include "support/AnswersHandled.h"
#include "support/EmailSignIn.h"

namespace {

using standin::HistorySyncService;

constexpr const char* kManual = DBHistory2Item::kManualTable;
constexpr const char* kType = "active_search";
constexpr const char* kDelete = HistorySyncService::kDeletePath;
constexpr const char* kUpdate = HistorySyncService::kUpdatePath;
constexpr const char* kGet = HistorySyncService::kGetPath;

// The service is told which songs were removed, not which recognitions: a
// user who removes one of his recognitions of a song keeps the others, on
// this computer and on the service, and the song goes from the service only
// with his last one. Through the program as it runs: the history screen's
// swipe, the sign-in's pulls, the pushes after a recognition, a start.
class HistoryRemovalTest : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        UserManager::closeForRelaunch();
        VelmoDownloadManager::relaunchForTests();
        server.account().addUser("ann@example.com", "secret1", "101", "tok-101");
        server.historySync().addUser("101", "tok-101");
        server.account().addUser("bob@example.com", "secret2", "102", "tok-102");
        server.historySync().addUser("102", "tok-102");
    }
    void TearDown() override {
        server.release(kDelete);
        endProgram();
        ShellTest::TearDown();
    }
    void endProgram() {
        delegate.reset();
        VLController::sharedInstance().setRootNavigationController(nullptr);
        VelmoDownloadManager::relaunchForTests();
        UserManager::closeForRelaunch();
        VelmoDatabase::closeForRelaunch();
    }
    // The program starts on another computer of the user: its own data root.
    void moveTo(const std::filesystem::path& root) {
        endProgram();
        std::filesystem::create_directories(root);
        platform::Directories::standard().setRoot(root);
        platform::UserDefaults::standard().reload();
        launch();
        waitForTheLists();
    }
    void startAgain() {
        endProgram();
        launch();
        waitForTheLists();
    }
    void signInAs(const std::string& email, const std::string& password) {
        if (UserManager::currentUser()) UserManager::currentUser()->logOut();
        testsupport::signInWithEmail(email, password,
                                     [this](const std::function<bool()>& pred) { return pumpUntil(pred); });
        ASSERT_TRUE(UserManager::currentUser());
        LoginViewController::runAfterLoginSteps();
        waitForTheLists();
    }
    void waitForTheLists() {
        const auto listsAtRest = [this] {
            for (auto op : {VLSyncUtils::Operation::PushManual, VLSyncUtils::Operation::PushAuto,
                            VLSyncUtils::Operation::PushDownload, VLSyncUtils::Operation::DeleteManual,
                            VLSyncUtils::Operation::DeleteAuto, VLSyncUtils::Operation::DeleteDownload})
                if (VLSyncUtils::isInFlight(op)) return false;
            return !VLSyncUtils::isPulling() && testsupport::answersHandled(server, kGet, server.requestCount(kGet));
        };
        ASSERT_TRUE(pumpUntil(listsAtRest));
        // The loop runs on a little, and what an answer's handler set going
        // meanwhile is waited for too.
        pumpUntil([] { return false; }, 0.3);
        ASSERT_TRUE(pumpUntil(listsAtRest));
    }
    // A manual recognition of the song, stored and pushed as the home screen does.
    void recognize(const std::string& song) {
        advance(7);  // every recognition its own time
        ASSERT_TRUE(VelmoDatabase::addToHistory(
            kManual, "", R"([{"name":"Song )" + song + R"(","artist_name":"A","album":"","image":")" + song + R"("}])"));
        VLSyncUtils::pushManualHistory();
        waitForTheLists();
    }
    std::size_t entriesOf(const std::string& uid, const std::string& song) {
        std::size_t n = 0;
        for (const auto& entry : server.historySync().entries(uid, kType)) n += entry.md5sum == song;
        return n;
    }
    // What the history screen shows of the song, opened afresh.
    std::vector<std::shared_ptr<DBHistory2Item>> shownOf(const std::string& song) {
        auto screen = HistoryViewController::goToHistory(false, {});
        advance(1);
        EXPECT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
        std::vector<std::shared_ptr<DBHistory2Item>> rows;
        for (const auto& row : screen->normalHistorys())
            if (row->tracks.size() == 1 && row->tracks.front().md5 == song) rows.push_back(row);
        return rows;
    }
    // The user swipes the first shown row of the song away on the history screen.
    void swipeAway(const std::string& song, const std::optional<std::string>& of = std::nullopt) {
        auto screen = HistoryViewController::goToHistory(false, {});
        advance(1);
        ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
        const auto& rows = screen->normalHistorys();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i]->tracks.size() != 1 || rows[i]->tracks.front().md5 != song) continue;
            if (of && rows[i]->userID != of) continue;
            const auto removed = rows[i]->historyID;
            screen->commitEditingStyle(*screen->table(false), platform::TableViewCell::EditingStyle::Delete,
                                       {0, int(i)});
            // The screen marks the row in the background, then tells the service.
            ASSERT_TRUE(pumpUntil([&] { return !screen->isRemoving(); }));
            for (const auto& row : VelmoDatabase::getAllDisplayableHistorys(kManual))
                ASSERT_NE(row->historyID, removed) << "the swiped row is still shown";
            waitForTheLists();
            return;
        }
        FAIL() << "no row of " << song << " is shown";
    }
};

// Two recognitions of one song, both pushed from here or both pulled from
// the service: the first removed leaves the other on this computer and both
// entries on the service (also after a start, which sends what is owed);
// the second removed takes the song from the service, with one request.
TEST_F(HistoryRemovalTest, RemovingOneOfTwoRecognitionsOfASongKeepsTheOtherOnTheService) {
    struct Case {
        std::string how, song;
        std::function<void()> makeTwo;
    };
    const std::vector<Case> cases{
        {"pushed from here", "x",
         [this] {
             recognize("x");
             recognize("x");
         }},
        {"pulled from the service", "y",
         [this] {
             server.historySync().addEntry("101", kType, "y", "1600000001.5");
             server.historySync().addEntry("101", kType, "y", "1600000009.5");
             signInAs("ann@example.com", "secret1");
         }},
    };
    launch();
    signInAs("ann@example.com", "secret1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        c.makeTwo();
        ASSERT_EQ(entriesOf("101", c.song), 2u);
        ASSERT_EQ(shownOf(c.song).size(), 2u);
        const auto deletes = server.requestCount(kDelete);

        swipeAway(c.song);
        EXPECT_EQ(shownOf(c.song).size(), 1u) << "this computer shows the other";
        EXPECT_EQ(server.requestCount(kDelete), deletes) << "no removal while a recognition of the song is kept";
        EXPECT_EQ(entriesOf("101", c.song), 2u);
        startAgain();
        EXPECT_EQ(server.requestCount(kDelete), deletes) << "nor at a start";
        EXPECT_EQ(entriesOf("101", c.song), 2u);

        swipeAway(c.song);
        EXPECT_TRUE(shownOf(c.song).empty());
        EXPECT_EQ(server.requestCount(kDelete), deletes + 1) << "the last one's removal names the song once";
        EXPECT_EQ(server.lastRequestTo(kDelete).formValue("data"), platform::base64Encode("[\"" + c.song + "\"]", true));
        EXPECT_EQ(entriesOf("101", c.song), 0u);
        startAgain();
        EXPECT_EQ(server.requestCount(kDelete), deletes + 1) << "confirmed: not sent again";
    }
}

// Another account's recognition of the same song on this data root neither
// holds back Ann's removal nor goes with it.
TEST_F(HistoryRemovalTest, AnotherAccountsRecognitionOfTheSongNeitherBlocksNorIsTaken) {
    server.historySync().addEntry("102", kType, "z", "1600000001.5");
    launch();
    signInAs("bob@example.com", "secret2");
    ASSERT_EQ(shownOf("z").size(), 1u);

    signInAs("ann@example.com", "secret1");
    recognize("z");
    ASSERT_EQ(entriesOf("101", "z"), 1u);
    ASSERT_EQ(shownOf("z").size(), 2u);
    swipeAway("z", std::string("101"));
    EXPECT_EQ(server.requestCount(kDelete), 1u) << "Bob's row does not hold Ann's removal back";
    EXPECT_EQ(entriesOf("101", "z"), 0u);
    EXPECT_EQ(entriesOf("102", "z"), 1u) << "Bob's entry stays on the service";
    const auto shown = shownOf("z");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front()->userID, std::optional<std::string>("102"));

    signInAs("bob@example.com", "secret2");
    startAgain();
    EXPECT_EQ(server.requestCount(kDelete), 1u);
    EXPECT_EQ(entriesOf("102", "z"), 1u);
}

// A song's removal on its way, and the user recognises the song again: the
// new recognition's push waits for the removal's answer, so the service,
// which drops every entry of a song it is told, cannot drop it too.
TEST_F(HistoryRemovalTest, ARecognitionMadeWhileItsSongsRemovalIsOnItsWayIsPushedAfterIt) {
    launch();
    signInAs("ann@example.com", "secret1");
    recognize("w");
    ASSERT_EQ(entriesOf("101", "w"), 1u);
    server.hold(kDelete);
    auto screen = HistoryViewController::goToHistory(false, {});
    advance(1);
    ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
    ASSERT_EQ(screen->normalHistorys().size(), 1u);
    screen->commitEditingStyle(*screen->table(false), platform::TableViewCell::EditingStyle::Delete, {0, 0});
    // The delete reads what is new on the service first, on the main loop.
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount(kDelete) == 1; }));
    ASSERT_TRUE(server.waitUntilHeld(kDelete));

    const auto pushes = server.requestCount(kUpdate);
    advance(7);
    ASSERT_TRUE(VelmoDatabase::addToHistory(kManual, "", R"([{"name":"Song w","artist_name":"A","album":"","image":"w"}])"));
    VLSyncUtils::pushManualHistory();
    pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(server.requestCount(kUpdate), pushes) << "no push while the removal is on its way";

    server.release(kDelete);
    waitForTheLists();
    EXPECT_EQ(server.requestCount(kUpdate), pushes + 1) << "the removal's end pushed it";
    EXPECT_EQ(entriesOf("101", "w"), 1u) << "the new recognition is on the service";
    EXPECT_EQ(shownOf("w").size(), 1u);
}

// The push of a recognition is held by the service, the user removes the
// row meanwhile, and the program ends before the push's answer; then the
// service keeps the push. The removal waited for the push: no delete went
// while it was held, the next start finds the recognition on the service,
// and its removal goes out then; the service keeps none.
TEST_F(HistoryRemovalTest, ARemovalMadeWhileItsRecognitionsPushIsHeldGoesOutAfterThePushAcrossARestart) {
    launch();
    signInAs("ann@example.com", "secret1");
    const auto deletes = server.requestCount(kDelete);
    server.hold(kUpdate);
    advance(7);
    ASSERT_TRUE(VelmoDatabase::addToHistory(kManual, "", R"([{"name":"Song v","artist_name":"A","album":"","image":"v"}])"));
    VLSyncUtils::pushManualHistory();
    // The push reads and marks its rows on the database's queue first.
    ASSERT_TRUE(pumpUntil([&] { return server.waitUntilHeld(kUpdate, 1, std::chrono::milliseconds(0)); }));

    auto screen = HistoryViewController::goToHistory(false, {});
    advance(1);
    ASSERT_TRUE(pumpUntil([&] { return !screen->isLoading(); }));
    ASSERT_EQ(screen->normalHistorys().size(), 1u);
    screen->commitEditingStyle(*screen->table(false), platform::TableViewCell::EditingStyle::Delete, {0, 0});
    ASSERT_TRUE(pumpUntil([&] { return !screen->isRemoving(); }));
    ASSERT_TRUE(VelmoDatabase::getAllDisplayableHistorys(kManual).empty());
    pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(server.requestCount(kDelete), deletes) << "no delete while the push has no answer";
    screen.reset();

    // The program ends: the push's answer never reaches it.
    endProgram();
    server.fail(kUpdate, standin::Failure::DropAfterWork, 1);
    server.release(kUpdate);
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, kUpdate, server.requestCount(kUpdate)); }));
    ASSERT_EQ(entriesOf("101", "v"), 1u) << "the service kept the push";

    startAgain();
    EXPECT_EQ(server.requestCount(kDelete), deletes + 1) << "the start found it, and its removal went";
    EXPECT_EQ(entriesOf("101", "v"), 0u);
    EXPECT_TRUE(shownOf("v").empty());
    startAgain();
    EXPECT_EQ(server.requestCount(kDelete), deletes + 1);
}

// One user on two computers: two data roots against one service. Y
// recognises the song after X last pulled; X removes its own only
// recognition of it. The delete names the song and would take Y's entry
// too: X first reads what is new on the service, shows Y's recognition and
// sends nothing. Removing that one as well takes the song from the service.
TEST_F(HistoryRemovalTest, RemovingThisComputersRecognitionKeepsAnotherComputersOnTheService) {
    const auto computerX = dataRoot;
    const auto computerY = dataRoot / "computer-y";
    launch();
    signInAs("ann@example.com", "secret1");
    recognize("s");
    ASSERT_EQ(entriesOf("101", "s"), 1u);

    moveTo(computerY);
    signInAs("ann@example.com", "secret1");
    ASSERT_EQ(shownOf("s").size(), 1u) << "X's recognition, pulled";
    recognize("s");
    ASSERT_EQ(entriesOf("101", "s"), 2u);

    moveTo(computerX);
    ASSERT_TRUE(UserManager::currentUser()) << "X's sign-in stays";
    ASSERT_EQ(shownOf("s").size(), 1u) << "X has not pulled since";
    const auto deletes = server.requestCount(kDelete);
    swipeAway("s");
    EXPECT_EQ(server.requestCount(kDelete), deletes) << "Y's recognition keeps the song";
    EXPECT_EQ(entriesOf("101", "s"), 2u);
    EXPECT_EQ(shownOf("s").size(), 1u) << "Y's recognition shows on X";

    swipeAway("s");
    EXPECT_EQ(server.requestCount(kDelete), deletes + 1);
    EXPECT_EQ(entriesOf("101", "s"), 0u);
}

}  // namespace
