#include "library/LibraryScreenTest.h"

#include <functional>
#include <string>

#include <SQLiteCpp/Statement.h>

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
#include "support/ExcusedLongWaits.h"

namespace {

using librarytest::LibraryScreenTest;

struct NoResults : HistoryViewDelegate {
    void goSingleResult(const std::string&) override {}
    void goMultiResult(const std::string&) override {}
};

// The rows one removal in edit mode takes (select all, delete) are one
// write: the main thread neither writes them row by row nor waits for
// them, the list shows them gone at once, and the store keeps all of them
// removed or none (a refusal part-way, a kill).
class MultiRemovalTest : public LibraryScreenTest {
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
    static long long count(const std::string& sql) { return count(*VelmoDatabase::queue(), sql); }
    static long long count(DatabaseQueue& queue, const std::string& sql) {
        long long n = -1;
        queue.inDatabase([&](SQLite::Database& db) {
            SQLite::Statement stmt(db, sql);
            if (stmt.executeStep()) n = stmt.getColumn(0).getInt64();
        });
        return n;
    }
    static void historyRows(int n) {
        ASSERT_TRUE(VelmoDatabase::queue()->inTransaction([n](SQLite::Database& db, bool&) {
            SQLite::Statement insert(db,
                                     "INSERT INTO history2m (time, path, result, recognized, removed, serverid) "
                                     "VALUES (?, '', ?, 1, 0, 0)");
            for (int i = 0; i < n; ++i) {
                insert.reset();
                insert.bind(1, std::to_string(1'500'000'000 + i) + ".000000");
                insert.bind(2, R"([{"name":"Song )" + std::to_string(i) + R"(","artist_name":"A","image":"h)" +
                                   std::to_string(i) + R"("}])");
                insert.exec();
            }
        }));
    }
    // Downloads in the given state (finished, or paused on their way).
    static void downloadRows(int n, std::int32_t state) {
        ASSERT_TRUE(VelmoDatabase::queue()->inTransaction([n, state](SQLite::Database& db, bool&) {
            SQLite::Statement insert(db, "INSERT INTO download (md5sum, album, title, artist, state, removed, time) "
                                         "VALUES (?, '', ?, 'A', ?, 0, '')");
            for (int i = 0; i < n; ++i) {
                insert.reset();
                insert.bind(1, "d" + std::to_string(i));
                insert.bind(2, "Song " + std::to_string(i));
                insert.bind(3, state);
                insert.exec();
            }
        }));
        VelmoDownloadManager::relaunchForTests();
    }
    size_t timesSaid() {
        const std::string text = platform::Localization::shared().string(NotKeptAlert::kChangeKey);
        auto holding = [&] {
            return driver->findAll([&](const platform::View& v) { return v.accessibilityText() == text; }).size();
        };
        pumpUntil([&] { return holding() > 0; }, testsupport::realTimeBound(2));
        return holding();
    }
    // The user enters edit mode, selects every row and confirms the delete.
    template <typename Screen>
    void deleteEverything(Screen& screen, VLDeleteMenu& menu) {
        ASSERT_TRUE(driver->tap(screen.editButton()).ok);
        advance(1);
        screen.onSelectAllButtonClicked(menu);
        ASSERT_TRUE(driver->tap(menu.deleteButton()).ok);
        ASSERT_TRUE(screen.shownAlert());
        ASSERT_TRUE(driver->tap(screen.shownAlert()->buttonAtIndex(1)).ok);
    }

    void favourites(int n) {
        std::vector<std::shared_ptr<FavoriteItem>> items;
        for (int i = 0; i < n; ++i) {
            auto item = std::make_shared<FavoriteItem>();
            item->md5sum = "f" + std::to_string(i);
            item->name = "Song " + std::to_string(i);
            item->artist = "A";
            item->timeline = std::to_string(1'500'000'000 + i);
            item->status = FavoriteItem::kStatusInSync;
            items.push_back(item);
        }
        ASSERT_TRUE(user->socialDatabase()->addFavorites(items));
    }
    DatabaseQueue& social() { return *user->socialDatabase()->queue(); }

    struct List {
        const char* what;
        std::function<void(int rows)> seed;
        std::function<std::size_t()> open;  // the screen, opened; answers how many rows it shows
        std::function<void()> deleteAll;
        std::function<std::size_t()> shown;
        std::function<long long()> removedInStore;
        const char* table;
        std::function<DatabaseQueue&()> store = [] () -> DatabaseQueue& { return *VelmoDatabase::queue(); };
        // What a store that refuses the removal refuses.
        const char* refused = "BEFORE UPDATE";
    };
    std::vector<List> lists() {
        return {
            {"history", [](int n) { historyRows(n); },
             [this] {
                 history = HistoryViewController::goToHistory(false, std::make_shared<NoResults>());
                 advance(1);
                 EXPECT_TRUE(pumpUntil([&] { return !history->isLoading(); }));
                 return history->normalHistorys().size();
             },
             [this] { deleteEverything(*history, *history->deleteMenu(false)); }, [this] { return history->normalHistorys().size(); },
             [] { return count("SELECT count(*) FROM history2m WHERE removed = 1"); }, "history2m"},
            {"finished downloads", [](int n) { downloadRows(n, DBDownloadItem::kStateDownloaded); },
             [this] { return openDownloads(0); },
             [this] { deleteEverything(*downloads, *downloads->downloadedMenu()); },
             [] { return VelmoDownloadManager::sharedInstance()->downloadedEntrys().size(); },
             [] { return count("SELECT count(*) FROM download WHERE removed = 1"); }, "download"},
            {"downloads on their way", [](int n) { downloadRows(n, DBDownloadItem::kStatePaused); },
             [this] { return openDownloads(1); },
             [this] { deleteEverything(*downloads, *downloads->downloadingMenu()); },
             [] { return VelmoDownloadManager::sharedInstance()->downloadingEntrys().size(); },
             [] { return count("SELECT count(*) FROM download WHERE removed = 1"); }, "download"},
            {"favourites", [this](int n) { favourites(n); },
             [this] {
                 liked = FavoriteViewController::goToFavorites();
                 advance(1);
                 return liked->songs().size();
             },
             [this] {
                 ASSERT_TRUE(driver->tap(liked->editButton()).ok);
                 advance(1);
                 liked->onSelectAllButtonClicked(*liked->deleteMenu());
                 ASSERT_TRUE(driver->tap(liked->deleteMenu()->deleteButton()).ok);
             },
             [this] { return liked->songs().size(); },
             [this] { return count(social(), "SELECT count(*) FROM feedfavorite WHERE isCollected = 0"); },
             "feedfavorite", [this]() -> DatabaseQueue& { return social(); }},
            {"local music", [this](int n) { localRows(n); },
             [this] {
                 local = LocalListViewController::goToLocalMusic();
                 advance(1);
                 return local->songs().size();
             },
             [this] {
                 ASSERT_TRUE(driver->tap(local->editButton()).ok);
                 advance(1);
                 local->onSelectAllButtonClicked(*local->deleteMenu());
                 ASSERT_TRUE(driver->tap(local->deleteMenu()->deleteButton()).ok);
             },
             [this] { return local->songs().size(); },
             [this] { return seededLocal - count("SELECT count(*) FROM local"); }, "local",
             [] () -> DatabaseQueue& { return *VelmoDatabase::queue(); }, "BEFORE DELETE"},
        };
    }
    // Songs of the device's library and downloaded files in the local list.
    void localRows(int n) {
        ASSERT_TRUE(VelmoDatabase::queue()->inTransaction([n](SQLite::Database& db, bool&) {
            SQLite::Statement insert(db, "INSERT INTO local (md5sum, isFromItunes, album, title, artist, path) "
                                         "VALUES (?, ?, '', ?, 'A', ?)");
            for (int i = 0; i < n; ++i) {
                insert.reset();
                insert.bind(1, "l" + std::to_string(i));
                insert.bind(2, i % 2);
                insert.bind(3, "Song " + std::to_string(i));
                insert.bind(4, "song-" + std::to_string(i) + ".mp3");
                insert.exec();
            }
        }));
        seededLocal = n;
    }

    std::size_t openDownloads(int page) {
        downloads = DownloadViewController::goToDownloads();
        advance(1);
        downloads->segmentedControl()->setSelectedSegmentIndex(page);
        downloads->segmentedAction();
        advance(1);
        auto manager = VelmoDownloadManager::sharedInstance();
        return (page == 0 ? manager->downloadedEntrys() : manager->downloadingEntrys()).size();
    }

    std::shared_ptr<UserManager> user;
    std::shared_ptr<HistoryViewController> history;
    std::shared_ptr<DownloadViewController> downloads;
    std::shared_ptr<FavoriteViewController> liked;
    std::shared_ptr<LocalListViewController> local;
    long long seededLocal = 0;
};

// Thousands of rows removed at once: gone from the list at once, no write
// the main thread waited for, every row removed in the store.
TEST_F(MultiRemovalTest, ThousandsOfRowsRemovedAtOnceAreOneWriteOffTheMainThread) {
    constexpr int kRows = 2'000;
    for (const auto& list : lists()) {
        SCOPED_TRACE(list.what);
        ASSERT_TRUE(list.store().inDatabase(
            [&](SQLite::Database& db) { db.exec(std::string("DELETE FROM ") + list.table); }));
        {
            testsupport::ExcusedLongWaits setUp("the test's own rows, as a previous run left them");
            list.seed(kRows);
        }
        ASSERT_EQ(list.open(), std::size_t(kRows));
        const auto writes = list.store().mainThreadWrites();
        list.deleteAll();
        EXPECT_EQ(list.shown(), 0u) << "the rows go from the list at once";
        EXPECT_EQ(list.store().mainThreadWrites() - writes, 0u) << "the main thread waited for the writes";
        ASSERT_TRUE(pumpUntil([&] { return list.removedInStore() == kRows; }));
        EXPECT_EQ(list.shown(), 0u);
        nav->popToRootViewController(false);
        advance(2);
    }
}

// The program ends right after the tap: the removal handed to the queue is
// run by the end (every queue holding the user's writes is), so no row of
// it comes back at the next start.
TEST_F(MultiRemovalTest, ARemovalIsKeptWhenTheProgramEndsRightAfterTheTap) {
    constexpr int kRows = 300;
    for (const auto& list : lists()) {
        SCOPED_TRACE(list.what);
        ASSERT_TRUE(list.store().inDatabase(
            [&](SQLite::Database& db) { db.exec(std::string("DELETE FROM ") + list.table); }));
        list.seed(kRows);
        ASSERT_EQ(list.open(), std::size_t(kRows));
        list.deleteAll();
        DatabaseQueue::finishAll();
        EXPECT_EQ(list.removedInStore(), kRows) << "rows the user removed would come back";
        nav->popToRootViewController(false);
        advance(2);
    }
}

// One row of the removal is refused part-way: no row of it is removed, the
// list shows every row again, and the user hears it once.
TEST_F(MultiRemovalTest, ARemovalRefusedPartWayRemovesNoneOfItsRows) {
    constexpr int kRows = 50;
    for (const auto& list : lists()) {
        SCOPED_TRACE(list.what);
        const auto table = std::string(list.table);
        ASSERT_TRUE(list.store().inDatabase([&](SQLite::Database& db) { db.exec("DELETE FROM " + table); }));
        list.seed(kRows);
        ASSERT_EQ(list.open(), std::size_t(kRows));
        ASSERT_TRUE(testsupport::refuseChangesOfRows(list.store(), list.refused, table,
                                                     "OLD.rowid = (SELECT max(rowid) FROM " + table + ") - 20"));
        testing::internal::CaptureStderr();
        list.deleteAll();
        EXPECT_EQ(timesSaid(), 1u);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(list.removedInStore(), 0) << "a part of the removal was kept";
        EXPECT_EQ(list.shown(), std::size_t(kRows)) << "the list shows what is stored";
        EXPECT_TRUE(testsupport::allowChanges(list.store(), table));
        nav->popToRootViewController(false);
        advance(2);
    }
}

// The store is held by another program's writer: the removal is refused
// as a whole and said once, and so is any read made meanwhile. The list
// keeps showing the rows it had (never "no rows" while rows are stored),
// and once the store is free the same removal goes through.
TEST_F(MultiRemovalTest, ARemovalRefusedByAStoreHeldElsewhereKeepsItsRowsShown) {
    constexpr int kRows = 3;
    for (const auto& list : lists()) {
        SCOPED_TRACE(list.what);
        const auto table = std::string(list.table);
        ASSERT_TRUE(list.store().inDatabase([&](SQLite::Database& db) { db.exec("DELETE FROM " + table); }));
        list.seed(kRows);
        ASSERT_EQ(list.open(), std::size_t(kRows));
        {
            SQLite::Database holder(list.store().path().string(), SQLite::OPEN_READWRITE);
            holder.exec("BEGIN EXCLUSIVE");
            testing::internal::CaptureStderr();
            list.deleteAll();
            EXPECT_EQ(timesSaid(), 1u);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(list.shown(), std::size_t(kRows)) << "the rows stored are shown";
            advance(1);
            for (const char* empty : {"label_no_history", "label_list_empty"}) {
                const auto text = platform::Localization::shared().string(empty);
                for (const auto& view : driver->findAll([&](const platform::View& v) {
                         return v.accessibilityText() == text;
                     }))
                    EXPECT_FALSE(driver->isVisible(*view)) << "the screen says the list is empty";
            }
            holder.exec("ROLLBACK");
        }
        EXPECT_EQ(list.removedInStore(), 0);
        EXPECT_EQ(list.shown(), std::size_t(kRows)) << "the list shows what is stored";
        list.deleteAll();
        ASSERT_TRUE(pumpUntil([&] { return list.removedInStore() == kRows; })) << "the store is free again";
        EXPECT_EQ(list.shown(), 0u);
        nav->popToRootViewController(false);
        advance(2);
    }
}

// A list read while the store is held elsewhere says nothing of what is
// stored: the history opened then does not say "no history", the
// favourites read again (a pull kept songs) keep the rows they show; once
// the store answers, the rows are there.
TEST_F(MultiRemovalTest, AReadTheStoreRefusesIsNotShownAsAnEmptyList) {
    struct Case {
        const char* what;
        std::size_t listIndex;
        std::function<void()> readAgain;
        std::size_t shownWhileHeld;
        const char* emptyKey;
    };
    const std::vector<Case> cases = {
        {"history opened", 0,
         [this] {
             nav->popToRootViewController(false);
             advance(2);
             history = HistoryViewController::goToHistory(false, std::make_shared<NoResults>());
             advance(1);
             EXPECT_TRUE(pumpUntil([&] { return !history->isLoading(); }));
         },
         0, "label_no_history"},
        {"favourites read again", 3,
         [] { platform::NotificationCenter::defaultCenter().post(FavoriteViewController::kUpdateFavoriteNotification); },
         3, "label_list_empty"},
    };
    auto all = lists();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& list = all[c.listIndex];
        ASSERT_TRUE(list.store().inDatabase(
            [&](SQLite::Database& db) { db.exec(std::string("DELETE FROM ") + list.table); }));
        list.seed(3);
        ASSERT_EQ(list.open(), 3u);
        const auto text = platform::Localization::shared().string(c.emptyKey);
        auto saysEmpty = [&] {
            for (const auto& view :
                 driver->findAll([&](const platform::View& v) { return v.accessibilityText() == text; }))
                if (driver->isVisible(*view)) return true;
            return false;
        };
        {
            SQLite::Database holder(list.store().path().string(), SQLite::OPEN_READWRITE);
            holder.exec("BEGIN EXCLUSIVE");
            testing::internal::CaptureStderr();
            c.readAgain();
            advance(1);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(list.shown(), c.shownWhileHeld);
            EXPECT_FALSE(saysEmpty()) << "a refused read is shown as an empty list";
            holder.exec("ROLLBACK");
        }
        c.readAgain();
        advance(1);
        EXPECT_EQ(list.shown(), 3u);
        EXPECT_FALSE(saysEmpty());
        nav->popToRootViewController(false);
        advance(2);
    }
}

}  // namespace
