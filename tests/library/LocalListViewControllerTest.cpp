#include "library/LibraryScreenTest.h"

#include "library/CheckCircles.h"
#include <atomic>
#include <future>
#include <stop_token>

#include "library/LocalListViewController.h"
#include "library/LocalTableViewCell.h"
#include "platform/foundation/Settings.h"
#include "platform/services/DeviceMediaLibrary.h"
#include "platform/audio/MatroskaTracks.h"
#include "platform/audio/Mp4Boxes.h"
#include "platform/services/TaggedAudio.h"
#include "player/Track.h"

namespace {

using librarytest::LibraryScreenTest;

class LocalListViewControllerTest : public LibraryScreenTest {
protected:
    void SetUp() override {
        LibraryScreenTest::SetUp();
        setLanguage("en");
        music = dataRoot / "Music";
        platform::Settings::shared().set(platform::DeviceMediaLibrary::kFolderSetting, music.string());
        tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            "kNotificationShowMusicPlayer",
            [this](const platform::Notification& n) { played = std::dynamic_pointer_cast<TrackList>(n.object); }));
    }
    void TearDown() override {
        tokens.clear();
        LibraryScreenTest::TearDown();
    }
    std::shared_ptr<LocalListViewController> open() {
        auto screen = LocalListViewController::goToLocalMusic();
        advance(1);
        return screen;
    }
    void finishedDownload(const std::string& md5, const std::string& title, bool withFile) {
        auto item = record(md5, title, "Band");
        item->state = DBDownloadItem::kStateDownloaded;
        DBDownloadItem::addDownloadItem(*item);
        if (withFile) writeFile(fileOf(title, "Band"), "mp3");
    }
    void scan(const std::shared_ptr<LocalListViewController>& screen) {
        ASSERT_TRUE(driver->tap(screen->scanButton()).ok);
        ASSERT_TRUE(pumpUntil([&] { return !screen->isImporting(); }));
    }

    std::filesystem::path music;
    std::vector<std::shared_ptr<platform::ObserverToken>> tokens;
    std::shared_ptr<TrackList> played;
};

TEST_F(LocalListViewControllerTest, ImportStoresDeviceSongsAndFinishedDownloadsOnce) {
    writeFile(music / "Abba - Waterloo.mp3", "x");
    writeFile(music / "Live" / "Intro.wav", "x");
    writeFile(music / "notes.txt", "x");
    finishedDownload("d1", "Downloaded", true);
    finishedDownload("d2", "Gone", false);
    auto screen = open();
    EXPECT_TRUE(screen->songs().empty());
    scan(screen);
    EXPECT_EQ(screen->scanState(), LocalListViewController::kScanFinished);
    EXPECT_EQ(screen->scanCount(), 3);
    EXPECT_EQ(screen->countLabel()->text(), "3 songs found");
    EXPECT_EQ(screen->panelButton()->currentTitle(), "Done");
    ASSERT_EQ(screen->songs().size(), 3u);
    ASSERT_TRUE(driver->tap(screen->panelButton()).ok);
    EXPECT_FALSE(screen->isPanelShown());
    auto waterloo = std::find_if(screen->songs().begin(), screen->songs().end(),
                                 [](const auto& s) { return s->title == "Waterloo"; });
    ASSERT_NE(waterloo, screen->songs().end());
    EXPECT_EQ((*waterloo)->artist, "Abba");
    EXPECT_TRUE((*waterloo)->isFromItunes);
    // A second import finds nothing new.
    scan(screen);
    EXPECT_EQ(screen->scanCount(), 0);
    EXPECT_EQ(screen->songs().size(), 3u);
    EXPECT_TRUE(reported("beginPage", "local_music"));
}

// A cancel ends the scan at once, however long its query would take (a
// file whose examination would go on), and gives the user the screen back:
// the mask goes, the back button is reachable again; the query's worker is
// told to stop and stores nothing of a query it did not finish. Before, the
// cancel only set a flag the scan read at its end, and the mask kept the
// back button and the tabs from the user until then.
TEST_F(LocalListViewControllerTest, ACancelEndsTheScanAtOnceAndGivesTheScreenBack) {
    writeFile(music / "A - One.mp3", "x");
    std::atomic<bool> queryEnded{false};
    library->deviceSongs = [&queryEnded, wired = library.original().deviceSongs](std::stop_token stop) {
        // A query that would never end but for the stop.
        std::promise<void> stopped;
        std::stop_callback onStop(stop, [&] { stopped.set_value(); });
        stopped.get_future().wait();
        auto songs = wired(stop);
        queryEnded = true;
        return songs;
    };
    auto screen = open();
    ASSERT_TRUE(driver->tap(screen->scanButton()).ok);
    EXPECT_EQ(screen->scanState(), LocalListViewController::kScanImporting);
    ASSERT_TRUE(driver->tapAt({10, 100}).ok);  // no closing while importing
    EXPECT_TRUE(screen->isPanelShown());
    EXPECT_FALSE(driver->tap(screen->backButton()).ok) << "the mask covers the back button while importing";
    auto stop = driver->tap(screen->panelButton());
    ASSERT_TRUE(stop.ok) << stop.error;
    // At once, without waiting for the scan's worker.
    EXPECT_FALSE(screen->isImporting());
    EXPECT_FALSE(screen->isPanelShown());
    EXPECT_EQ(screen->scanState(), LocalListViewController::kScanStopped);
    ASSERT_TRUE(pumpUntil([&] { return queryEnded.load(); }));
    advance(1);
    EXPECT_TRUE(screen->songs().empty());
    EXPECT_EQ(VelmoDatabase::getLocalCount(), 0);
    EXPECT_FALSE(screen->isPanelShown());
    // A scan asked again runs to its end.
    library->deviceSongs = library.original().deviceSongs;
    scan(screen);
    EXPECT_EQ(screen->scanState(), LocalListViewController::kScanFinished);
    EXPECT_EQ(VelmoDatabase::getLocalCount(), 1);
    ASSERT_TRUE(driver->tap(screen->panelButton()).ok);
    EXPECT_TRUE(driver->tap(screen->backButton()).ok);
}

// A music folder holding hostile files among real songs, each under a name
// the scan lists: a Matroska file of 100 000 tracks and an MP4 of 100 000
// `trak` boxes. The tag reader refuses them at the read that declares one
// track past a song's bound, leaves them out, and the scan ends with the
// real songs. Before, its discoverer built every track (a pad and a queue
// thread each: thousands of threads) and the scan never ended.
TEST_F(LocalListViewControllerTest, AHostileFileInTheMusicFolderIsLeftOutAndTheScanEnds) {
    std::filesystem::create_directories(music);
    ASSERT_TRUE(servicestest::writeOggVorbis(music / "real.ogg", {"Lantern Harbour", "The Paper Kites", "Night"}));
    writeFile(music / "A - One.mp3", "x");
    writeFile(music / "Many - Tracks.ogg", audiotest::matroskaWithTracks(100000));
    writeFile(music / "Many - Boxes.m4a", audiotest::mp4WithTracks(100000));
    auto screen = open();
    ASSERT_TRUE(driver->tap(screen->scanButton()).ok);
    ASSERT_TRUE(pumpUntil([&] { return !screen->isImporting(); }));
    EXPECT_EQ(screen->scanState(), LocalListViewController::kScanFinished);
    EXPECT_EQ(screen->scanCount(), 2);
    std::vector<std::string> titles;
    for (const auto& song : screen->songs()) titles.push_back(song->title);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Lantern Harbour", "One"}));
}

// Matroska layouts whose tracks the demuxer reaches past the element walk
// (past unreadable bytes, past a new stream's header after a Cluster, 100 000
// tracks each) and a SeekHead naming itself (the demuxer followed it until
// its stack overflowed, ending the program), beside a real song: each left
// out, the scan ends with the real song.
TEST_F(LocalListViewControllerTest, LayoutsTheDemuxerReadsPastTheWalkAreLeftOutAndTheScanEnds) {
    std::filesystem::create_directories(music);
    ASSERT_TRUE(servicestest::writeOggVorbis(music / "real.ogg", {"Lantern Harbour", "The Paper Kites", "Night"}));
    writeFile(music / "Past - Bytes.ogg", audiotest::matroskaTracksPastUnreadableBytes(100000));
    writeFile(music / "Past - Header.m4a", audiotest::matroskaTracksPastANewEbmlHeader(100000));
    writeFile(music / "Seek - Loop.ogg", audiotest::matroskaSeekHeadNamingItself());
    auto screen = open();
    ASSERT_TRUE(driver->tap(screen->scanButton()).ok);
    ASSERT_TRUE(pumpUntil([&] { return !screen->isImporting(); }));
    EXPECT_EQ(screen->scanState(), LocalListViewController::kScanFinished);
    std::vector<std::string> titles;
    for (const auto& song : screen->songs()) titles.push_back(song->title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Lantern Harbour"}));
}

TEST_F(LocalListViewControllerTest, PlayingTakesThePlayableRowsAndAMissingFileOffersADownload) {
    writeFile(music / "A - Device.mp3", "x");
    finishedDownload("d1", "Present", true);
    finishedDownload("d2", "Missing", true);
    auto screen = open();
    scan(screen);
    ASSERT_TRUE(driver->tap(screen->panelButton()).ok);
    std::filesystem::remove(fileOf("Missing", "Band"));
    screen->tableView()->reloadData();
    ASSERT_EQ(screen->songs().size(), 3u);
    int missing = -1, present = -1;
    for (size_t i = 0; i < screen->songs().size(); ++i) {
        if (screen->songs()[i]->title == "Missing") missing = int(i);
        if (screen->songs()[i]->title == "Present") present = int(i);
    }
    auto cell = std::dynamic_pointer_cast<LocalTableViewCell>(screen->tableView()->cellForRow({0, missing}));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->typeImageView()->isHidden());
    ASSERT_TRUE(driver->tap(screen->tableView()->cellForRow({0, present})).ok);
    ASSERT_TRUE(played);
    ASSERT_EQ(played->tracks().size(), 2u);
    EXPECT_EQ(played->tracks()[size_t(played->trackIndex())]->title(), "Present");
    EXPECT_EQ(played->tracks()[size_t(played->trackIndex())]->source(), "src_local");
    server->music().addSong("d2", bytes(20), "d2.mp3");
    ASSERT_TRUE(driver->tap(screen->tableView()->cellForRow({0, missing})).ok);
    ASSERT_TRUE(screen->shownAlert());
    ASSERT_TRUE(driver->tap(screen->shownAlert()->buttonAtIndex(1)).ok);
    ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(fileOf("Missing", "Band")); }));
}

TEST_F(LocalListViewControllerTest, RemovingTakesOnlyTheListRows) {
    writeFile(music / "A - One.mp3", "x");
    writeFile(music / "A - Two.mp3", "x");
    writeFile(music / "A - Three.mp3", "x");
    auto screen = open();
    scan(screen);
    ASSERT_TRUE(driver->tap(screen->panelButton()).ok);
    screen->commitEditingStyle(*screen->tableView(), platform::TableViewCell::EditingStyle::Delete, {0, 0});
    EXPECT_EQ(screen->songs().size(), 2u);
    EXPECT_EQ(VelmoDatabase::getLocalCount(), 2);
    ASSERT_TRUE(driver->tap(screen->editButton()).ok);
    advance(1);
    ASSERT_TRUE(screen->isEditMode());
    EXPECT_TRUE(screen->scanButton()->isHidden());
    screen->onSelectAllButtonClicked(*screen->deleteMenu());
    ASSERT_TRUE(driver->tap(screen->deleteMenu()->deleteButton()).ok);
    advance(1);
    EXPECT_FALSE(screen->isEditMode());
    EXPECT_TRUE(screen->songs().empty());
    EXPECT_TRUE(std::filesystem::exists(music / "A - One.mp3"));
    ASSERT_TRUE(driver->tap(screen->editButton()).ok);  // empty: nothing
    EXPECT_FALSE(screen->isEditMode());
}

TEST_F(LocalListViewControllerTest, AFinishedDownloadShowsUpWhileTheScreenIsVisible) {
    auto screen = open();
    writeFile(fileOf("New", "Band"), "x");
    VelmoDownloadManager::sharedInstance()->start(record("n1", "New", "Band"));
    ASSERT_EQ(screen->songs().size(), 1u);
    EXPECT_EQ(screen->songs()[0]->title, "New");
}

// Cancel leaves the edit mode whole: no circle stays on a row, each row's
// "…" comes back, and the next edit starts with nothing ticked.
TEST_F(LocalListViewControllerTest, CancelLeavesEditingWithNoCircleAndNoTickKept) {
    writeFile(music / "A - One.mp3", "x");
    writeFile(music / "A - Two.mp3", "x");
    writeFile(music / "A - Three.mp3", "x");
    auto screen = open();
    scan(screen);
    ASSERT_TRUE(driver->tap(screen->panelButton()).ok);
    auto& table = *screen->tableView();
    tickOneThenCancel(table, *screen->editButton());
    for (int row = 0; row < 3; ++row) {
        auto shown = visibleCell<LocalTableViewCell>(screen->tableView(), row);
        ASSERT_TRUE(shown);
        if (shown->moreButton()->isEnabled())
            EXPECT_TRUE(testsupport::seenOnScreen(*window, *shown->moreButton())) << "the \"…\" of row " << row;
    }
    expectEditingStartsUnticked(table);
}

}  // namespace
