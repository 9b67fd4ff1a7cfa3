#include "account/LoginViewController.h"
#include "common/DictionaryAccessors.h"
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

// The largest legitimate liked songs: a whole page of the list (what the
// pull asks for), each title and artist exactly as long as a name may be,
// Chinese and Latin letters ending in an emoji on the bound's last byte.
TEST_F(FavoriteFirstPullTest, APageOfNamesAtTheBoundIsKeptWhole) {
    auto atTheBound = [](std::string name) {
        while (name.size() + 60 <= kLongestRecordName) name += "：第九交响曲 d小调 Op. 125「合唱」Presto 🎻 ";
        while ((kLongestRecordName - name.size()) % 4 != 0) name += '.';
        while (name.size() < kLongestRecordName) name += "\xF0\x9F\x8E\xB6";  // 🎶
        return name;
    };
    const std::string title = atTheBound("贝多芬"), artist = atTheBound("柏林爱乐乐团 🎼");
    ASSERT_EQ(title.size(), kLongestRecordName);
    ASSERT_EQ(artist.size(), kLongestRecordName);
    constexpr int kPage = 20;  // the count the pull asks for; "m1" is the first
    for (int i = 2; i <= kPage; ++i)
        server.library().addFavorite("101", "m" + std::to_string(i), title, artist, std::to_string(100 + i));
    launch();
    ASSERT_TRUE(testsupport::signInWithEmail("ann@example.com", "secret1",
                                             [this](const std::function<bool()>& pred) { return pumpUntil(pred); }));
    LoginViewController::runAfterLoginSteps();
    ASSERT_TRUE(pumpUntil([] { return likedSongs() == kPage; }));
    int whole = 0;
    for (const auto& liked : UserManager::currentUser()->socialDatabase()->getFavorites())
        if (liked->name.value_or("") == title && liked->artist.value_or("") == artist) ++whole;
    EXPECT_EQ(whole, kPage - 1);
}

}  // namespace
