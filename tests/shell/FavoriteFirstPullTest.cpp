#include "account/LoginViewController.h"
#include "services/FavoriteListPull.h"
#include "services/UserManager.h"
#include "services/VelmoDownloadManager.h"
#include "shell/ShellTestSupport.h"
#include "standin/AccountService.h"
#include "standin/LibraryService.h"
#include "storage/SocialDatabase.h"
#include "support/AnswersHandled.h"
#include "support/EmailSignIn.h"

namespace {

using standin::LibraryService;

constexpr const char* kList = LibraryService::kCollectListPath;

// The sign-in asks for the user's liked songs. A program that ends before
// the answer, or whose request fails, asks again at its next start, until
// the user's table holds what the service listed.
class FavoriteFirstPullTest : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        UserManager::closeForRelaunch();
        server.account().addUser("ann@example.com", "secret1", "101", "tok-101");
        server.library().addUser("101", "tok-101");
        server.library().addFavorite("101", "m1", "One", "Band", "100");
    }
    void TearDown() override {
        server.release(kList);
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
    void settle() { pumpUntil([] { return false; }, 0.3); }
    static int likedSongs() {
        auto user = UserManager::currentUser();
        return user && user->socialDatabase() ? user->socialDatabase()->getFavoriteCount() : -1;
    }
};

TEST_F(FavoriteFirstPullTest, ALikedSongsListNeverKeptIsAskedForAtTheNextStart) {
    launch();
    server.hold(kList);
    ASSERT_TRUE(testsupport::signInWithEmail("ann@example.com", "secret1",
                                             [this](const std::function<bool()>& pred) { return pumpUntil(pred); }));
    LoginViewController::runAfterLoginSteps();
    ASSERT_TRUE(server.waitUntilHeld(kList));
    // The program ends while the answer is on its way.
    endProgram();
    server.fail(kList, standin::Failure::Drop, 1);
    server.release(kList);
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, kList, 1); }));
    EXPECT_EQ(likedSongs(), 0);
    endProgram();

    launch();
    ASSERT_TRUE(pumpUntil([&] { return testsupport::answersHandled(server, kList, 2); }));
    settle();
    EXPECT_EQ(likedSongs(), 1) << "asked for at the start";

    // Kept once, a start asks no more.
    endProgram();
    launch();
    settle();
    EXPECT_EQ(server.requestCount(kList), 2u);
}

}  // namespace
