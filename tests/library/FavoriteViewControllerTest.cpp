/*
 * Drives the favorites screen for a signed-in user u42, whose favorites live in a per-user social
 * database and on the test library service. SetUp creates the user and gives the service the same
 * token. It answers app->currentUser from the user field, so replacing or clearing that field
 * changes who is signed in. It also counts upload_favorite posts and captures the list posted to
 * the player. Tests cover the first fetch, sharing a pull that sign-in started, answers that land
 * late, refusals, deleting by swipe or edit mode, playing, and the more menu.
 */
#include "library/LibraryScreenTest.h"

#include "library/CheckCircles.h"

#include "services/UserManager.h"
#include "common/VLMoreMenuButton.h"
#include "library/FavoriteTableViewCell.h"
#include "library/FavoriteViewController.h"
#include "library/MVListViewController.h"
#include "services/FavoriteListPull.h"
#include "player/Track.h"
#include "shell/AreaWiring.h"
#include "storage/SocialDatabase.h"

namespace {

using librarytest::LibraryScreenTest;
using standin::LibraryService;

class FavoriteViewControllerTest : public LibraryScreenTest {
protected:
    void SetUp() override {
        LibraryScreenTest::SetUp();
        setLanguage("en");
        user = UserManager::initWithUserID("u42");
        // The token holds '&' and '=', so the later check of the sent query value passes only if
        // it arrives whole.
        user->setToken("t&k=1");
        server->library().addUser("u42", "t&k=1");
        // The lambda reads user on each call, so assigning user later switches or clears the
        // signed-in user.
        app->currentUser = [this] {
            return user ? std::optional(AreaWiring::signedInUserOf(*user)) : std::optional<SignedInUser>();
        };
        auto& center = platform::NotificationCenter::defaultCenter();
        tokens.push_back(center.addObserver("upload_favorite", [this](const platform::Notification&) { ++uploads; }));
        tokens.push_back(center.addObserver("kNotificationShowMusicPlayer", [this](const platform::Notification& n) {
            played = std::dynamic_pointer_cast<TrackList>(n.object);
        }));
    }
    void TearDown() override {
        tokens.clear();
        user.reset();
        LibraryScreenTest::TearDown();
    }
    std::shared_ptr<FavoriteViewController> open() {
        auto screen = FavoriteViewController::goToFavorites();
        advance(1);
        return screen;
    }
    void addLocal(const std::string& md5, std::uint32_t status) {
        FavoriteItem item;
        item.md5sum = md5;
        item.name = "Song " + md5;
        item.artist = "Band";
        item.timeline = "";
        item.status = status;
        user->socialDatabase()->addFavorite(item);
    }
    static std::vector<std::string> md5s(const std::vector<std::shared_ptr<FavoriteItem>>& items) {
        std::vector<std::string> out;
        // A record without an md5 shows as "?" rather than being skipped, so list lengths still
        // compare.
        for (auto& item : items) out.push_back(item->md5sum.value_or("?"));
        return out;
    }

    std::shared_ptr<UserManager> user;
    std::vector<std::shared_ptr<platform::ObserverToken>> tokens;
    int uploads = 0;
    std::shared_ptr<TrackList> played;
};

TEST_F(FavoriteViewControllerTest, AnEmptyTableIsFilledOnceFromTheService) {
    server->library().addFavorite("u42", "m1", "One", "Band", "100");
    server->library().addFavorite("u42", "m2", "Two", "Band", "200");
    auto screen = open();
    ASSERT_TRUE(pumpUntil([&] { return screen->songs().size() == 2; }));
    // The service holds m1 at timeline 100 and m2 at 200, and the screen lists m2 first.
    EXPECT_EQ(md5s(screen->songs()), (std::vector<std::string>{"m2", "m1"}));
    // The first request carries token, type, count and timeline in its query. It carries both user
    // ids in the form.
    auto sent = server->requestsTo(LibraryService::kCollectListPath).at(0);
    EXPECT_EQ(sent.queryValue("token"), "t&k=1");
    EXPECT_EQ(sent.queryValue("type"), "song");
    EXPECT_EQ(sent.queryValue("count"), "20");
    EXPECT_EQ(sent.queryValue("timeline"), "0");
    EXPECT_EQ(sent.formValue("uid"), "u42");
    EXPECT_EQ(sent.formValue("obj_uid"), "u42");
    // Both answers are stored in u42's database, not just shown.
    EXPECT_EQ(user->socialDatabase()->getFavoriteCount(), 2);
    EXPECT_FALSE(screen->isLoadingWindowShowing());
    EXPECT_TRUE(reported("beginPage", "song_favorite"));
    // A later visit does not fetch while any row exists.
    nav->popViewController(false);
    advance(1);
    open();
    settle();
    // Only the first visit reached the service.
    EXPECT_EQ(server->requestCount(LibraryService::kCollectListPath), 1u);
}

// The list is opened while the pull a sign-in started is still waiting for
// its answer: the screen waits for that same answer, and each song is
// stored and shown once.
TEST_F(FavoriteViewControllerTest, OpenedWhileTheSignInPullWaitsItSharesThatOneRequest) {
    server->library().addFavorite("u42", "m1", "One", "Band", "100");
    server->library().addFavorite("u42", "m2", "Two", "Band", "200");
    // Holding the path keeps the sign-in pull waiting. waitUntilHeld confirms its request has
    // reached the server before the screen opens.
    server->hold(LibraryService::kCollectListPath);
    FavoriteListPull::pullIfEmpty(*app->currentUser());  // as a sign-in does
    ASSERT_TRUE(server->waitUntilHeld(LibraryService::kCollectListPath));
    auto screen = open();
    settle();
    // While the shared pull waits, the screen shows its loading window.
    EXPECT_TRUE(screen->isLoadingWindowShowing());
    server->release(LibraryService::kCollectListPath);
    ASSERT_TRUE(pumpUntil([&] { return !screen->isLoadingWindowShowing(); }));
    settle();
    // One request in total, so the screen did not send one of its own.
    EXPECT_EQ(server->requestCount(LibraryService::kCollectListPath), 1u);
    EXPECT_EQ(md5s(screen->songs()), (std::vector<std::string>{"m2", "m1"}));
    EXPECT_EQ(user->socialDatabase()->getAllFavoriteCount(), 2);
    // Once its answer is handled, the pull is no longer marked as running for u42.
    EXPECT_FALSE(FavoriteListPull::isPulling("u42"));
}

// Another user signs in while the list is on its way: the answer is not his.
TEST_F(FavoriteViewControllerTest, AnAnswerThatLandsAfterAnotherUserSignedInIsNotKeptForHim) {
    server->library().addFavorite("u42", "m1", "One", "Band", "100");
    server->hold(LibraryService::kCollectListPath);
    std::optional<FavoriteListPull::Outcome> outcome;
    FavoriteListPull::pull(*app->currentUser(), [&](FavoriteListPull::Outcome o, const auto&) { outcome = o; });
    ASSERT_TRUE(server->waitUntilHeld(LibraryService::kCollectListPath));
    // first keeps u42's manager object alive while user points at u43.
    auto first = user;
    user = UserManager::initWithUserID("u43");
    user->setToken("t43");
    server->release(LibraryService::kCollectListPath);
    ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
    // u43 is current when the answer lands, so the pull reports NothingNew and u43's database
    // stays empty.
    EXPECT_EQ(outcome, FavoriteListPull::Outcome::NothingNew);
    EXPECT_EQ(user->socialDatabase()->getAllFavoriteCount(), 0) << "nothing of u42's for u43";
}

// The list is on its way when the user unlikes a song it holds and the
// service confirms the unlike (the row goes): the answer, older than the
// unlike, must not bring the song back as liked and in sync, which would
// never be sent again. The rest of the answer is kept.
TEST_F(FavoriteViewControllerTest, AnAnswerOlderThanAnUnlikeDoesNotBringTheSongBack) {
    server->library().addFavorite("u42", "m1", "One", "Band", "100");
    server->library().addFavorite("u42", "m2", "Two", "Band", "200");
    // m1 is stored locally as in sync before the pull is sent.
    addLocal("m1", FavoriteItem::kStatusInSync);
    server->hold(LibraryService::kCollectListPath);
    std::optional<FavoriteListPull::Outcome> outcome;
    FavoriteListPull::pull(*app->currentUser(), [&](FavoriteListPull::Outcome o, const auto&) { outcome = o; });
    ASSERT_TRUE(server->waitUntilHeld(LibraryService::kCollectListPath));

    auto screen = open();
    // Only the local m1 shows, because the held pull has not answered yet.
    ASSERT_EQ(md5s(screen->songs()), std::vector<std::string>{"m1"});
    // The swipe deletion on row 0 marks m1 as removal pending rather than deleting it.
    screen->commitEditingStyle(*screen->tableView(), platform::TableViewCell::EditingStyle::Delete, {0, 0});
    ASSERT_EQ(user->socialDatabase()->getFavoriteStatus(std::string("m1")), int(FavoriteItem::kStatusRemovalPending));
    // The service confirmed the unlike: the upload deletes the row.
    user->socialDatabase()->removeFavorite(std::string("m1"), FavoriteItem::kStatusRemovalPending);

    server->release(LibraryService::kCollectListPath);
    ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
    settle();
    // The status stays -1, as it was right after the row was removed, so the late answer did not
    // store m1 again.
    EXPECT_EQ(user->socialDatabase()->getFavoriteStatus(std::string("m1")), -1) << "the unlike stands";
    EXPECT_EQ(user->socialDatabase()->getFavoriteStatus(std::string("m2")), int(FavoriteItem::kStatusInSync));
    // The rest of the answer, m2, is stored in sync and shown.
    EXPECT_EQ(md5s(screen->songs()), std::vector<std::string>{"m2"});
}

TEST_F(FavoriteViewControllerTest, RefusalsAndFailuresLeaveTheListEmpty) {
    // what labels each case in failure output. arrange breaks the fetch in one way. gates is the
    // loginGates count expected afterwards.
    struct Case {
        std::string what;
        std::function<void()> arrange;
        int gates;
    };
    std::vector<Case> cases{
        {"token refused", [&] { user->setToken("stale"); }, 1},
        {"dead server", [&] { server->fail(LibraryService::kCollectListPath, standin::Failure::Drop); }, 0},
        {"garbage", [&] { server->setAnswer(LibraryService::kCollectListPath, standin::Answer::text("<html>")); }, 0},
    };
    for (const auto& c : cases) {
        // Each round resets loginGates, and pops the screen and advances time at its end, so one
        // case's screen and gate count do not carry into the next.
        loginGates = 0;
        c.arrange();
        auto screen = open();
        ASSERT_TRUE(pumpUntil([&] { return !screen->isLoadingWindowShowing(); })) << c.what;
        settle();
        EXPECT_TRUE(screen->songs().empty()) << c.what;
        EXPECT_EQ(loginGates, c.gates) << c.what;
        nav->popViewController(false);
        advance(2);
    }
}

TEST_F(FavoriteViewControllerTest, NobodySignedInFetchesNothing) {
    // With no current user, the screen sends no request at all.
    app->currentUser = [] { return std::optional<SignedInUser>(); };
    auto screen = open();
    settle();
    EXPECT_EQ(server->requestCount(LibraryService::kCollectListPath), 0u);
    EXPECT_TRUE(screen->songs().empty());
}

TEST_F(FavoriteViewControllerTest, ASwipeDeletionHidesTheRowAndAsksForTheUpload) {
    addLocal("a", 2);
    addLocal("b", 1);
    auto screen = open();
    ASSERT_EQ(screen->songs().size(), 2u);
    // Row 0 is a, so a is hidden and b remains.
    screen->commitEditingStyle(*screen->tableView(), platform::TableViewCell::EditingStyle::Delete, {0, 0});
    EXPECT_EQ(md5s(screen->songs()), std::vector<std::string>{"b"});
    EXPECT_EQ(uploads, 1);
    // a's row stays in the database with status 0 rather than being removed.
    EXPECT_EQ(user->socialDatabase()->getFavoriteStatus(std::string("a")), 0);
    // Not read back before the upload, and a collect elsewhere shows up at the end.
    addLocal("c", 1);
    platform::NotificationCenter::defaultCenter().post("update_favorite");
    EXPECT_EQ(md5s(screen->songs()), (std::vector<std::string>{"b", "c"}));
}

TEST_F(FavoriteViewControllerTest, EditModeDeletesTheChosenRows) {
    addLocal("a", 2);
    addLocal("b", 2);
    addLocal("c", 2);
    auto screen = open();
    ASSERT_TRUE(driver->tap(screen->editButton()).ok);
    advance(1);
    EXPECT_TRUE(screen->isEditMode());
    // Row 1 is b. In edit mode its check circle shows and its more button is hidden.
    auto cell = std::dynamic_pointer_cast<FavoriteTableViewCell>(screen->tableView()->cellForRow({0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->checkButton()->isHidden());
    EXPECT_TRUE(cell->moreButton()->isHidden());
    // Ticking b and deleting needs no alert here, unlike the downloads screen. The delete leaves a
    // and c and ends edit mode.
    ASSERT_TRUE(driver->tap(cell->checkButton()).ok);
    ASSERT_TRUE(driver->tap(screen->deleteMenu()->deleteButton()).ok);
    advance(1);
    EXPECT_FALSE(screen->isEditMode());
    EXPECT_EQ(md5s(screen->songs()), (std::vector<std::string>{"a", "c"}));
    // The upload is asked for once the change is kept on the database's queue.
    ASSERT_TRUE(pumpUntil([&] { return uploads == 1; }));
    EXPECT_EQ(screen->editButton()->currentTitle(), "Edit");
}

// Cancel leaves the edit mode whole: no circle stays on a row, each row's
// "…" comes back, and the next edit starts with nothing ticked.
TEST_F(FavoriteViewControllerTest, CancelLeavesEditingWithNoCircleAndNoTickKept) {
    addLocal("a", 2);
    addLocal("b", 2);
    addLocal("c", 2);
    auto screen = open();
    auto& table = *screen->tableView();
    tickOneThenCancel(table, *screen->editButton());
    // Every row's more button must be drawn on screen again, judged by seenOnScreen against the
    // window.
    for (int row = 0; row < 3; ++row) {
        auto shown = visibleCell<FavoriteTableViewCell>(screen->tableView(), row);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(testsupport::seenOnScreen(*window, *shown->moreButton())) << "the \"…\" of row " << row;
    }
    expectEditingStartsUnticked(table);
    EXPECT_TRUE(driver->findByText("Delete")) << "the delete bar counts nothing";
}

TEST_F(FavoriteViewControllerTest, TappingARowPlaysTheWholeList) {
    addLocal("a", 2);
    addLocal("b", 2);
    auto screen = open();
    // Tapping row 1 posts both songs with index 1 and source src_fav_music.
    auto tapped = driver->tap(screen->tableView()->cellForRow({0, 1}));
    ASSERT_TRUE(tapped.ok) << tapped.error;
    ASSERT_TRUE(played);
    EXPECT_EQ(played->trackIndex(), 1);
    ASSERT_EQ(played->tracks().size(), 2u);
    EXPECT_EQ(played->tracks()[1]->source(), "src_fav_music");
    EXPECT_EQ(played->tracks()[1]->title(), "Song b");
}

TEST_F(FavoriteViewControllerTest, TheMoreMenuOffersDownloadOnlyInChineseWithDownloadsOn) {
    struct Case {
        std::string language;
        bool enabled;
        size_t buttons;
    };
    addLocal("a", 2);
    // English shows four buttons, and Chinese shows four with downloads off. Only Chinese with
    // downloads on adds a fifth.
    for (const auto& c : std::vector<Case>{{"en", true, 4}, {"zh-Hans", false, 4}, {"zh-Hans", true, 5}}) {
        setLanguage(c.language);
        // c is captured by value, so the lambda stays valid after the loop moves to the next case.
        app->enableDownload = [c] { return c.enabled; };
        auto screen = open();
        EXPECT_EQ(screen->moreMenu()->buttons().size(), c.buttons) << c.language;
        nav->popViewController(false);
        advance(1);
    }
}

TEST_F(FavoriteViewControllerTest, TheMoreMenuDownloadsAndOpensTheSongsScreens) {
    setLanguage("zh-Hans");
    app->enableDownload = [] { return true; };
    addLocal("a", 2);
    auto screen = open();
    auto cell = std::dynamic_pointer_cast<FavoriteTableViewCell>(screen->tableView()->cellForRow({0, 0}));
    ASSERT_TRUE(driver->tap(cell->moreButton()).ok);
    advance(1);
    // The menu actions are called directly once the more button has opened the menu for row 0's
    // song.
    screen->onMenuButtonClicked(VLMoreMenu::kDownload);
    // The download action leaves an entry keyed by md5 "a" in the manager, titled from the
    // favorite.
    auto held = VelmoDownloadManager::sharedInstance()->entryFor(std::string("a"));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->title, "Song a");
    screen->onMenuButtonClicked(VLMoreMenu::kMusicVideo);
    advance(1);
    auto videos = std::dynamic_pointer_cast<MVListViewController>(top());
    ASSERT_TRUE(videos);
    EXPECT_EQ(videos->name(), "Song a");
    EXPECT_EQ(videos->artist(), "Band");
    // Share to the hall needs a user.
    app->currentUser = [] { return std::optional<SignedInUser>(); };
    screen->onShareToZorvek();
    screen->onMenuButtonClicked(VLMoreMenu::kDownload);
    // With nobody signed in, share and download each reach the sign-in gate once.
    EXPECT_EQ(loginGates, 2);
}

}  // namespace
