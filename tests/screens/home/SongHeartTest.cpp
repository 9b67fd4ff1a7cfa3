// The song screen's heart and what the user's favourites hold: one state,
// shown whenever the screen shows and acted on by the tap.
#include <gtest/gtest.h>

#include "ResultScreenTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "screens/home/SingleResultViewController.h"
#include "services/FavoriteListPull.h"
#include "services/UserInfoNotification.h"
#include "standin/LibraryService.h"
#include "standin/SongScreenService.h"
#include "storage/SocialDatabase.h"
#include "support/AnswersHandled.h"

namespace {

using resultscreentest::ResultScreenTest;

// One user for the tests: his id and token, and a database queue and social database opened for
// that id alone; user() turns them into the signed-in user, named "Me " plus the id, so "u1"
// becomes "Me u1".
struct Account {
    std::string uid, token;
    std::shared_ptr<DatabaseQueue> queue;
    std::shared_ptr<SocialDatabase> social;
    SignedInUser user() const { return SignedInUser{uid, token, "Me " + uid, "", social, queue}; }
};

class SongHeartTest : public ResultScreenTest {
protected:
    void SetUp() override {
        ResultScreenTest::SetUp();
        setLanguage("zh-Hans");
        for (auto* account : {&first, &second}) {
            account->queue = SocialDatabase::openQueueForUser(account->uid);
            account->social = std::make_shared<SocialDatabase>(account->queue, account->uid);
            server->library().addUser(account->uid, account->token);
            server->songScreen().addUser(account->uid, account->token);
        }
    }
    // The closure reads the signedIn member on every call, so a later signInAs switches the
    // current user without rebinding it. The notification comes last, so a screen that asks for
    // the user when it hears it already sees the new one.
    void signInAs(const Account& account) {
        signedIn = account.user();
        app->currentUser = [this] { return std::optional<SignedInUser>(signedIn); };
        platform::NotificationCenter::defaultCenter().post(kNotificationUpdateUserInfo);
    }
    // The screen is the first controller of the navigation controller that the presentation shows;
    // without one, this gives null and the caller's ASSERT fails.
    std::shared_ptr<SingleResultViewController> open() {
        SingleResultViewController::presentSingleWithTrack(root, song("md5x"), false);
        settle();
        auto nav = std::dynamic_pointer_cast<platform::NavigationController>(root->presentedViewController());
        return nav ? std::dynamic_pointer_cast<SingleResultViewController>(nav->viewControllers().front()) : nullptr;
    }
    // The user's favourites as the service lists them, pulled into his database.
    void pullFavourites(const Account& account) {
        // The callback ignores the outcome and the error, so a failed pull still ends the wait;
        // the favourite status checks afterwards catch it. An ASSERT here leaves only this helper,
        // not the test.
        bool done = false;
        FavoriteListPull::pull(account.user(), [&](FavoriteListPull::Outcome, const std::optional<platform::Error>&) {
            done = true;
        });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
        // The short settle lets the pulled favourites reach the database and any open screen.
        settle(0.2);
    }
    // The request count is read at each call, so a counts request sent after an earlier check is
    // waited for by the next one.
    bool countsHandled() const {
        const std::string path = standin::SongScreenService::kSongSnsPath;
        return testsupport::answersHandled(*server, path, server->requestCount(path));
    }
    // A missing image counts as an empty heart.
    static bool heartFilled(const SingleResultViewController& screen) {
        auto image = screen.collectButton()->image(platform::ControlState::Normal);
        return image && image->name().find("music_collect2") != std::string::npos;
    }

    // The queue and the database are left empty here and filled in SetUp.
    Account first{"u1", "t1", {}, {}};
    Account second{"u2", "t2", {}, {}};
    SignedInUser signedIn;
};

// Each account's favourites hold the song before its screen shows: the heart
// is filled, and a tap unlikes (the heart empties) instead of undoing a like.
TEST_F(SongHeartTest, FavouritesAnsweredBeforeTheScreenShowsFillTheHeartAndTheTapUnlikes) {
    for (const Account* account : {&first, &second}) {
        SCOPED_TRACE(account->uid);
        // The favourite is the server's, for this account alone; the pull below brings it home.
        server->library().addFavorite(account->uid, "md5x", "Xylophone Song", "The Band", "1500000000");
        signInAs(*account);
        pullFavourites(*account);
        // InSync shows the favourite is in the local database before the screen opens.
        ASSERT_EQ(account->social->getFavoriteStatus(std::string("md5x")), int(FavoriteItem::kStatusInSync));
        auto screen = open();
        ASSERT_TRUE(screen);
        EXPECT_TRUE(heartFilled(*screen));
        // The counts answer comes after the heart first shows; the heart must stay filled through
        // it.
        ASSERT_TRUE(pumpUntil([&] { return countsHandled(); }));
        settle(0.2);
        EXPECT_TRUE(heartFilled(*screen)) << "the counts agree";
        ASSERT_TRUE(driver->tap(screen->collectButton()).ok);
        // An unlike marks the favourite for removal instead of deleting the row.
        EXPECT_EQ(account->social->getFavoriteStatus(std::string("md5x")), int(FavoriteItem::kStatusRemovalPending));
        EXPECT_FALSE(heartFilled(*screen));
        // A fresh screen opens for the next account.
        root->dismissViewController(false);
        settle();
    }
}

// A song liked here and not yet sent: the service's counts do not know it
// (isCollected false), and must not empty the heart the favourites fill.
TEST_F(SongHeartTest, CountsThatDoNotKnowALikeNotYetSentLeaveTheHeartFilled) {
    for (const Account* account : {&first, &second}) {
        SCOPED_TRACE(account->uid);
        // The like exists only in the local database, waiting to be sent, so the server's counts
        // know nothing of it.
        FavoriteItem liked;
        liked.md5sum = "md5x";
        liked.status = FavoriteItem::kStatusUploadPending;
        ASSERT_TRUE(account->social->addFavorite(liked));
        signInAs(*account);
        auto screen = open();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(pumpUntil([&] { return countsHandled(); }));
        settle(0.2);
        EXPECT_TRUE(heartFilled(*screen));
        ASSERT_TRUE(driver->tap(screen->collectButton()).ok);
        EXPECT_EQ(account->social->getFavoriteStatus(std::string("md5x")), int(FavoriteItem::kStatusRemovalPending))
            << "the tap unlikes what the heart shows liked";
        EXPECT_FALSE(heartFilled(*screen));
        root->dismissViewController(false);
        settle();
    }
}

// The favourites come after the screen showed (the counts still on their
// way): the heart fills when they come; another account signed in shows his.
TEST_F(SongHeartTest, FavouritesAnsweredAfterTheScreenShowsFillTheHeartAndASignInShowsTheNewUsers) {
    server->library().addFavorite(first.uid, "md5x", "Xylophone Song", "The Band", "1500000000");
    const std::string counts = standin::SongScreenService::kSongSnsPath;
    // The counts are held back so the screen shows with no counts answer.
    server->hold(counts);
    signInAs(first);
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(heartFilled(*screen)) << "nothing pulled yet";
    pullFavourites(first);
    EXPECT_TRUE(heartFilled(*screen)) << "the late favourites answer shows";
    // Same open screen, another user: the heart must follow the notification.
    signInAs(second);
    EXPECT_FALSE(heartFilled(*screen)) << "the second account has not liked the song";
    // The counts come last, after the switch, and must not change the heart.
    server->release(counts);
    ASSERT_TRUE(pumpUntil([&] { return countsHandled(); }));
    settle(0.2);
    EXPECT_FALSE(heartFilled(*screen));
    ASSERT_TRUE(driver->tap(screen->collectButton()).ok);
    // The tap likes for the second account alone, as a pending upload in his own database.
    EXPECT_EQ(second.social->getFavoriteStatus(std::string("md5x")), int(FavoriteItem::kStatusUploadPending));
    EXPECT_TRUE(heartFilled(*screen));
    EXPECT_EQ(first.social->getFavoriteStatus(std::string("md5x")), int(FavoriteItem::kStatusInSync))
        << "the first account's favourite is his own";
}

}  // namespace
