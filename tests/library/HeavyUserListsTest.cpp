#include "library/LibraryScreenTest.h"

#include <cstdio>
#include <thread>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "library/DownloadViewController.h"
#include "library/LocalListViewController.h"
#include "platform/foundation/LongMainThreadWait.h"
#include "platform/foundation/Settings.h"
#include "platform/services/DeviceMediaLibrary.h"
#include "support/RealTimeBound.h"
#include "storage/DatabaseQueue.h"

namespace {

using librarytest::LibraryScreenTest;

// A heavy user's lists, read whole by their screens, open with the window
// free: no block on the database's queue runs past one step, and no turn of
// the main loop waits on it for more than one step in all. The checks the
// tests' entry installs fail the test otherwise; what they measured is
// printed for the note.
class HeavyUserListsTest : public LibraryScreenTest {
protected:
    void SetUp() override {
        LibraryScreenTest::SetUp();
        setLanguage("en");
    }
    static void startMeasuring() {
        VelmoDatabase::queue()->resetLongestWork();
        platform::LongMainThreadWait::resetLongestTurn();
    }
    // Runs work as a task of the main loop, as the program does what a tap
    // or its start asks: its waits count in that turn.
    static void inATurn(const std::function<void()>& work) {
        platform::RunLoop::main().post(work);
        platform::RunLoop::main().runOnce();
    }
    static void printMeasures(const char* what) {
        std::printf("[ measure ] %s: longest block %.1f ms, longest wait behind %.1f ms, longest turn of waits %.1f ms\n",
                    what, VelmoDatabase::queue()->longestBlock().count() / 1e6,
                    VelmoDatabase::queue()->mainThreadLongestWaitBehind().count() / 1e6,
                    platform::LongMainThreadWait::longestTurn().count() / 1e6);
    }
};

// A music folder of three thousand songs, scanned through the local list.
TEST_F(HeavyUserListsTest, ThreeThousandSongsScannedThroughTheLocalList) {
    constexpr int kSongs = 3'000;
    const auto music = dataRoot / "Music";
    platform::Settings::shared().set(platform::DeviceMediaLibrary::kFolderSetting, music.string());
    for (int i = 0; i < kSongs; ++i) writeFile(music / ("Band " + std::to_string(i % 97) + " - Song " + std::to_string(i) + ".mp3"), "x");
    startMeasuring();
    std::shared_ptr<LocalListViewController> screen;
    inATurn([&] { screen = LocalListViewController::goToLocalMusic(); });
    advance(1);
    ASSERT_TRUE(driver->tap(screen->scanButton()).ok);
    // Large work: at a load of sixty it took 70-100 s of real time; scaled
    // as the sanitizer builds scale their time-outs.
    ASSERT_TRUE(pumpUntil([&] { return !screen->isImporting(); },
                          testsupport::realTimeBound(2 * testsupport::kLargeWorkWaitSeconds)));
    EXPECT_EQ(screen->songs().size(), std::size_t(kSongs));
    printMeasures("3,000 songs scanned and listed");
}

// A scan of ten thousand songs stores them off the main thread in blocks
// of one step each, and the list reads them whole in one turn. Stored in
// one block, they held the queue for about a hundred milliseconds of work.
TEST_F(HeavyUserListsTest, TenThousandSongsOfAScanAreStoredInStepsAndListed) {
    constexpr int kSongs = 10'000;
    LocalMediaCollection songs;
    for (int i = 0; i < kSongs; ++i)
        songs.push_back({std::uint64_t(1000 + i), "Song " + std::to_string(i), "Band " + std::to_string(i % 97),
                         "Album", "/music/" + std::to_string(i) + ".mp3"});
    VelmoDatabase::getLocalCount();  // the list's queue is one the main thread reads
    startMeasuring();
    int stored = 0;
    std::thread([&] { VelmoDatabase::addtoLocalWithItems({songs}, [&] { ++stored; }); }).join();
    EXPECT_EQ(stored, kSongs);
    std::size_t listed = 0;
    inATurn([&] { listed = VelmoDatabase::getAllLocal().size(); });
    EXPECT_EQ(listed, std::size_t(kSongs));
    printMeasures("10,000 songs of a scan stored and listed");
}

// Five thousand finished downloads and a thousand unfinished ones, read at
// the program's start and shown by the downloads screen.
TEST_F(HeavyUserListsTest, SixThousandDownloadsReadAtTheStartAndShown) {
    constexpr int kFinished = 5'000, kUnfinished = 1'000;
    // As a previous run of the program left them: written by a connection
    // of the test's own, while the program's queue is idle.
    VelmoDatabase::queue()->inDatabase([](SQLite::Database&) {});
    {
        SQLite::Database db(VelmoDatabase::path().string(), SQLite::OPEN_READWRITE);
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(db, "INSERT INTO download (md5sum, title, artist, state, time) VALUES (?, ?, 'Band', ?, ?)");
        for (int i = 0; i < kFinished + kUnfinished; ++i) {
            insert.bind(1, "md5-" + std::to_string(i));
            insert.bind(2, "Song " + std::to_string(i));
            insert.bind(3, i < kFinished ? DBDownloadItem::kStateDownloaded : DBDownloadItem::kStatePaused);
            insert.bind(4, std::to_string(1000 + i));
            insert.exec();
            insert.reset();
        }
        transaction.commit();
    }
    startMeasuring();
    VelmoDownloadManager::relaunchForTests();
    std::shared_ptr<DownloadViewController> screen;
    inATurn([&] { screen = DownloadViewController::goToDownloads(); });
    advance(1);
    EXPECT_EQ(screen->segmentedControl()->titleForSegment(0), "Downloaded (5000)");
    EXPECT_EQ(screen->segmentedControl()->titleForSegment(1), "Downloading (1000)");
    printMeasures("6,000 downloads read and shown");
}

}  // namespace
