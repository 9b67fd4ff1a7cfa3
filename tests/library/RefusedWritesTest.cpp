#include "library/LibraryScreenTest.h"

#include <functional>

#include "common/NotKeptAlert.h"
#include "library/DownloadViewController.h"
#include "library/FavoriteViewController.h"
#include "library/HistoryViewController.h"
#include "library/LocalListViewController.h"
#include "services/UserManager.h"
#include "shell/AreaWiring.h"
#include "storage/DatabaseQueue.h"
#include "storage/SocialDatabase.h"
#include "support/RealTimeBound.h"
#include "support/RefusingStore.h"

namespace {

using librarytest::LibraryScreenTest;

struct NoResults : HistoryViewDelegate {
    void goSingleResult(const std::string&) override {}
    void goMultiResult(const std::string&) override {}
};

// The library's lists when the store refuses a change the user just made (a
// full disk, a read-only or locked file; here a trigger): the cause is
// logged, the user hears it once in the interface's language, nothing
// crashes, and the list and the store keep what was stored.
class RefusedWritesTest : public LibraryScreenTest {
protected:
    void SetUp() override {
        LibraryScreenTest::SetUp();
        setLanguage("en");
        user = UserManager::initWithUserID("u42");
        app->currentUser = [this] {
            return user ? std::optional(AreaWiring::signedInUserOf(*user)) : std::optional<SignedInUser>();
        };
    }
    void TearDown() override {
        user.reset();
        LibraryScreenTest::TearDown();
    }

    void favourite(const std::string& md5) {
        FavoriteItem item;
        item.md5sum = md5;
        item.name = "Song " + md5;
        item.artist = "Band";
        item.timeline = "";
        item.status = FavoriteItem::kStatusInSync;
        ASSERT_TRUE(user->socialDatabase()->addFavorite(item));
    }
    void downloaded(const std::string& md5) {
        auto item = record(md5, "Song " + md5, "Band");
        item->state = DBDownloadItem::kStateDownloaded;
        ASSERT_TRUE(DBDownloadItem::addDownloadItem(*item));
        writeFile(fileOf("Song " + md5, "Band"), "mp3");
        VelmoDownloadManager::relaunchForTests();
    }
    template <typename Screen>
    std::shared_ptr<Screen> opened(std::shared_ptr<Screen> screen) {
        advance(1);
        return screen;
    }
    // The user removes the first row with a swipe.
    template <typename Screen>
    static void swipeAwayTheFirstRow(Screen& screen, platform::TableView& table) {
        screen.commitEditingStyle(table, platform::TableViewCell::EditingStyle::Delete, {0, 0});
    }
    // The user enters edit mode, selects every row and deletes them.
    template <typename Screen>
    void deleteEverythingInEditMode(Screen& screen) {
        ASSERT_TRUE(driver->tap(screen.editButton()).ok);
        advance(1);
        screen.onSelectAllButtonClicked(*screen.deleteMenu());
        ASSERT_TRUE(driver->tap(screen.deleteMenu()->deleteButton()).ok);
    }
    // How many alerts with the text are on screen once any arrived.
    size_t timesSaid() {
        const std::string text = platform::Localization::shared().string(NotKeptAlert::kChangeKey);
        auto holding = [&] {
            return driver->findAll([&](const platform::View& v) { return v.accessibilityText() == text; }).size();
        };
        pumpUntil([&] { return holding() > 0; }, testsupport::realTimeBound(2));
        return holding();
    }

    std::shared_ptr<UserManager> user;
};

TEST_F(RefusedWritesTest, ARefusedChangeIsLoggedSaidOnceAndWhatWasStoredStays) {
    auto& main = *VelmoDatabase::queue();
    struct Case {
        const char* what;
        std::function<void()> seed;
        std::function<DatabaseQueue&()> store;  // and what it refuses:
        const char* when;
        std::string table;
        std::function<void()> act;
        std::function<void()> stays;
    };
    std::shared_ptr<FavoriteViewController> favourites;
    std::shared_ptr<LocalListViewController> local;
    std::shared_ptr<HistoryViewController> history;
    std::shared_ptr<DownloadViewController> downloads;
    auto noResults = std::make_shared<NoResults>();
    auto social = [&] { return user->socialDatabase(); };
    auto mainStore = [&]() -> DatabaseQueue& { return main; };
    auto socialStore = [&]() -> DatabaseQueue& { return *social()->queue(); };
    const std::vector<Case> cases{
        {"favourite removed by a swipe", [&] { favourite("f1"); },
         socialStore, "BEFORE UPDATE", "feedfavorite",
         [&] {
             favourites = opened(FavoriteViewController::goToFavorites());
             swipeAwayTheFirstRow(*favourites, *favourites->tableView());
         },
         [&] {
             EXPECT_EQ(favourites->songs().size(), 1u) << "the row stays in the list";
             EXPECT_EQ(social()->getFavoriteStatus(std::string("f1")), 2);
         }},
        {"favourites removed in edit mode", [&] { favourite("f2"); },
         socialStore, "BEFORE UPDATE", "feedfavorite",
         [&] {
             favourites = opened(FavoriteViewController::goToFavorites());
             deleteEverythingInEditMode(*favourites);
         },
         [&] {
             EXPECT_EQ(favourites->songs().size(), 2u);
             EXPECT_EQ(social()->getFavoriteStatus(std::string("f1")), 2);
             EXPECT_EQ(social()->getFavoriteStatus(std::string("f2")), 2);
         }},
        {"local song removed by a swipe",
         [&] {
             writeFile(dataRoot / "one.mp3", "mp3");
             ASSERT_TRUE(VelmoDatabase::addToLocalWithMD5("l1", "One", "", "Band", (dataRoot / "one.mp3").string()));
         },
         mainStore, "BEFORE DELETE", "local",
         [&] {
             local = opened(LocalListViewController::goToLocalMusic());
             swipeAwayTheFirstRow(*local, *local->tableView());
         },
         [&] {
             EXPECT_EQ(local->songs().size(), 1u);
             EXPECT_EQ(VelmoDatabase::getLocalCount(), 1);
         }},
        {"local songs removed in edit mode", [] {}, mainStore, "BEFORE DELETE", "local",
         [&] {
             local = opened(LocalListViewController::goToLocalMusic());
             deleteEverythingInEditMode(*local);
         },
         [&] {
             EXPECT_FALSE(local->isEditMode()) << "the edit ended at the tap, as in the other lists";
             EXPECT_EQ(local->songs().size(), 1u) << "the row is back in the list";
             EXPECT_EQ(VelmoDatabase::getLocalCount(), 1);
         }},
        {"history row removed by a swipe",
         [&] { ASSERT_TRUE(VelmoDatabase::addToHistory(DBHistory2Item::kAutoTable, "", "[]")); },
         mainStore, "BEFORE UPDATE", DBHistory2Item::kAutoTable,
         [&] {
             history = opened(HistoryViewController::goToHistory(true, noResults));
             ASSERT_TRUE(pumpUntil([&] { return !history->isLoading(); }));
             swipeAwayTheFirstRow(*history, *history->table(true));
         },
         [&] {
             EXPECT_EQ(history->autoHistorys().size(), 1u) << "read back once the store refused";
             EXPECT_EQ(VelmoDatabase::getAllDisplayableHistorys(DBHistory2Item::kAutoTable).size(), 1u);
         }},
        {"finished download removed by a swipe", [&] { downloaded("d1"); },
         mainStore, "BEFORE UPDATE", "download",
         [&] {
             downloads = opened(DownloadViewController::goToDownloads());
             swipeAwayTheFirstRow(*downloads, *downloads->downloadedTableView());
         },
         [&] {
             EXPECT_EQ(VelmoDownloadManager::sharedInstance()->downloadedEntrys().size(), 1u);
             EXPECT_TRUE(std::filesystem::exists(fileOf("Song d1", "Band"))) << "the file goes only with its row";
             VelmoDownloadManager::relaunchForTests();
             EXPECT_EQ(VelmoDownloadManager::sharedInstance()->downloadedEntrys().size(), 1u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.seed();
        ASSERT_TRUE(testsupport::refuseChanges(c.store(), c.when, c.table));
        testing::internal::CaptureStderr();
        c.act();
        EXPECT_EQ(timesSaid(), 1u);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("disk is full"), std::string::npos) << log;
        c.stays();
        EXPECT_TRUE(testsupport::allowChanges(c.store(), c.table));
        nav->popToRootViewController(false);
        advance(2);
    }
}

}  // namespace
