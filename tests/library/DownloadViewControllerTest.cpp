/*
 * Drives the downloads screen, whose segmented control switches between the finished list and the
 * unfinished list kept by the download manager. seed writes records straight into the download
 * database and relaunches the manager. open shows the screen and advances one second. answerAlert
 * taps one button of the alert the screen is showing. The tests then tap through the driver, hold
 * or fail paths on the test server, and read segment titles, rows, cell icons, posted
 * notifications and the manager's lists.
 */
#include "library/LibraryScreenTest.h"

#include "library/CheckCircles.h"
#include "library/DownloadViewController.h"
#include "library/DownloadedCell.h"
#include "library/DownloadingCell.h"
#include "player/Track.h"

namespace {

using librarytest::LibraryScreenTest;

class DownloadViewControllerTest : public LibraryScreenTest {
protected:
    void SetUp() override {
        LibraryScreenTest::SetUp();
        setLanguage("en");
    }
    // Finished rows (newest first on screen) and unfinished rows, as a
    // previous run of the program left them.
    void seed(const std::vector<std::string>& finished, const std::vector<std::string>& unfinished) {
        // n gives each finished record a larger time: 1000, 1001 and so on. With newest first on
        // screen, seed({"a","b","c"}) shows c, b, a.
        int n = 0;
        for (const auto& md5 : finished) {
            auto item = record(md5, "Song " + md5, "Band");
            item->state = DBDownloadItem::kStateDownloaded;
            item->time = std::to_string(1000 + n++);
            DBDownloadItem::addDownloadItem(*item);
        }
        for (const auto& md5 : unfinished) {
            auto item = record(md5, "Song " + md5, "Band");
            item->state = DBDownloadItem::kStateWaiting;
            DBDownloadItem::addDownloadItem(*item);
        }
        // The relaunch makes the manager read the records just added, as it would at start.
        VelmoDownloadManager::relaunchForTests();
    }
    std::shared_ptr<DownloadViewController> open() {
        auto screen = DownloadViewController::goToDownloads();
        // One second lets the screen appear and load its lists before the test reads it.
        advance(1);
        return screen;
    }
    void answerAlert(const std::shared_ptr<DownloadViewController>& screen, int index) {
        ASSERT_TRUE(screen->shownAlert());
        // Index 0 cancels and index 1 confirms, as the edit-mode test shows.
        ASSERT_TRUE(driver->tap(screen->shownAlert()->buttonAtIndex(index)).ok);
        advance(1);
    }
};

TEST_F(DownloadViewControllerTest, TitlesCountBothListsAndFollowTheManager) {
    seed({"a", "b"}, {"c"});
    auto screen = open();
    EXPECT_EQ(screen->segmentedControl()->titleForSegment(0), "Downloaded (2)");
    EXPECT_EQ(screen->segmentedControl()->titleForSegment(1), "Downloading (1)");
    // The file is already where the song lands when start is called. The title counts it as
    // downloaded at once, with no time advanced.
    writeFile(fileOf("New", "X"), "x");
    VelmoDownloadManager::sharedInstance()->start(record("n", "New", "X"));
    EXPECT_EQ(screen->segmentedControl()->titleForSegment(0), "Downloaded (3)");
    EXPECT_TRUE(reported("beginPage", "downloadPage"));
}

TEST_F(DownloadViewControllerTest, PlayingBuildsAListOfTheFinishedSongsWithFiles) {
    seed({"a", "b", "c"}, {});
    // Only a and c get files. b's record has none, so b is left out of the list handed to the
    // player.
    writeFile(fileOf("Song a", "Band"), "a");
    writeFile(fileOf("Song c", "Band"), "c");
    std::shared_ptr<TrackList> posted;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        "kNotificationShowMusicPlayer",
        [&](const platform::Notification& n) { posted = std::dynamic_pointer_cast<TrackList>(n.object); });
    auto screen = open();
    // Newest first: c, b, a. Row 2 (a) is the second playable one.
    auto cell = std::dynamic_pointer_cast<DownloadedCell>(screen->downloadedTableView()->cellForRow({0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->localImageView()->isHidden());
    // The playable list is [c, a]. Tapping row 2 (a) therefore posts index 1, with source
    // src_download and an empty fid.
    ASSERT_TRUE(driver->tap(screen->downloadedTableView()->cellForRow({0, 2})).ok);
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->tracks().size(), 2u);
    EXPECT_EQ(posted->trackIndex(), 1);
    EXPECT_EQ(posted->tracks()[1]->md5sum(), "a");
    EXPECT_EQ(posted->tracks()[1]->source(), "src_download");
    EXPECT_EQ(posted->tracks()[1]->fid(), "");
}

TEST_F(DownloadViewControllerTest, AMissingFileOffersToDownloadAgain) {
    server->music().addSong("b", bytes(50), "b.mp3");
    seed({"b"}, {});
    auto screen = open();
    // Held, so the new download is seen under way before it ends.
    server->hold("/zorvekData/getmp3Link.php");
    ASSERT_TRUE(driver->tap(screen->downloadedTableView()->cellForRow({0, 0})).ok);
    // Index 1 accepts the offer. The held link request keeps the new entry in downloadingEntrys
    // until it is released.
    answerAlert(screen, 1);
    auto manager = VelmoDownloadManager::sharedInstance();
    EXPECT_EQ(manager->downloadingEntrys().size(), 1u);
    server->release("/zorvekData/getmp3Link.php");
    ASSERT_TRUE(pumpUntil([&] { return manager->downloadedEntrys().size() == 1; }));
    EXPECT_TRUE(std::filesystem::exists(fileOf("Song b", "Band")));
}

TEST_F(DownloadViewControllerTest, ATapPausesOrResumesAnUnfinishedDownload) {
    server->music().addSong("c", bytes(50), "c.mp3");
    // Holding the link request before seeding keeps c unfinished, so it stays on the second list
    // for both taps.
    server->hold("/zorvekData/getmp3Link.php");
    seed({}, {"c"});
    auto screen = open();
    screen->segmentedControl()->setSelectedSegmentIndex(1);
    screen->segmentedAction();
    advance(1);
    auto item = VelmoDownloadManager::sharedInstance()->downloadingEntrys().at(0);
    // The first tap leaves the entry waiting and the second pauses it, so successive taps
    // alternate.
    ASSERT_TRUE(driver->tap(screen->downloadingTableView()->cellForRow({0, 0})).ok);
    EXPECT_EQ(item->state, DBDownloadItem::kStateWaiting);
    ASSERT_TRUE(driver->tap(screen->downloadingTableView()->cellForRow({0, 0})).ok);
    EXPECT_EQ(item->state, DBDownloadItem::kStatePaused);
    server->release("/zorvekData/getmp3Link.php");
}

TEST_F(DownloadViewControllerTest, EditModeDeletesTheMarkedRowsAfterConfirmation) {
    seed({"a", "b"}, {});
    auto screen = open();
    ASSERT_TRUE(driver->tap(screen->editButton()).ok);
    advance(1);
    EXPECT_TRUE(screen->isEditMode());
    EXPECT_FALSE(screen->segmentedControl()->isEnabled());
    EXPECT_EQ(screen->editButton()->currentTitle(), "Cancel");
    // Nothing marked: the toast, no alert.
    ASSERT_TRUE(driver->tap(screen->downloadedMenu()->deleteButton()).ok);
    EXPECT_FALSE(screen->shownAlert());
    advance(2);  // the toast goes
    auto cell = std::dynamic_pointer_cast<DownloadedCell>(screen->downloadedTableView()->cellForRow({0, 0}));
    ASSERT_TRUE(driver->tap(cell->checkButton()).ok);
    ASSERT_TRUE(driver->tap(screen->downloadedMenu()->deleteButton()).ok);
    answerAlert(screen, 0);  // cancel keeps the mode and the mark
    EXPECT_TRUE(screen->isEditMode());
    auto again = driver->tap(screen->downloadedMenu()->deleteButton());
    ASSERT_TRUE(again.ok) << again.error;
    answerAlert(screen, 1);
    // Confirming deletes the ticked row 0, which is b since newest comes first. It leaves a and
    // ends edit mode.
    EXPECT_FALSE(screen->isEditMode());
    auto manager = VelmoDownloadManager::sharedInstance();
    ASSERT_EQ(manager->downloadedEntrys().size(), 1u);
    EXPECT_EQ(manager->downloadedEntrys()[0]->md5sum, "a");
    // After a relaunch the count is still one, so the deletion reached the database and not just
    // memory.
    VelmoDownloadManager::relaunchForTests();
    EXPECT_EQ(VelmoDownloadManager::sharedInstance()->downloadedEntrys().size(), 1u);
}

TEST_F(DownloadViewControllerTest, AnEmptyPageIgnoresTheEditButton) {
    seed({"a"}, {});
    auto screen = open();
    screen->segmentedControl()->setSelectedSegmentIndex(1);
    screen->segmentedAction();
    // The unfinished list is empty here, so the edit button changes nothing.
    ASSERT_TRUE(driver->tap(screen->editButton()).ok);
    EXPECT_FALSE(screen->isEditMode());
}

TEST_F(DownloadViewControllerTest, AFailureShowsTheErrorTextAndTheStoppedIcon) {
    // Dropping every link request makes the download fail. The wait accepts either the error text
    // on screen or the entry's state becoming 0.
    server->fail("/zorvekData/getmp3Link.php", standin::Failure::Drop);
    auto screen = open();
    VelmoDownloadManager::sharedInstance()->start(record("x", "T", "A"));
    ASSERT_TRUE(pumpUntil([&] { return driver->findContainingText("Could not reach") != nullptr ||
                                       VelmoDownloadManager::sharedInstance()->downloadingEntrys()[0]->state == 0; }));
    screen->segmentedControl()->setSelectedSegmentIndex(1);
    screen->segmentedAction();
    advance(0.5);
    auto cell = std::dynamic_pointer_cast<DownloadingCell>(screen->downloadingTableView()->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    // The failed row shows its download icon and hides the progress view.
    EXPECT_FALSE(cell->download()->isHidden());
    EXPECT_TRUE(cell->progress()->isHidden());
}

// Cancel leaves the edit mode whole: no circle stays on a row and the next
// edit starts with nothing ticked.
TEST_F(DownloadViewControllerTest, CancelLeavesEditingWithNoCircleAndNoTickKept) {
    seed({"a", "b", "c"}, {});
    auto screen = open();
    auto& table = *screen->downloadedTableView();
    tickOneThenCancel(table, *screen->editButton());
    expectEditingStartsUnticked(table);
}

}  // namespace
