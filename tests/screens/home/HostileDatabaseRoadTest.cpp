// The main database made hostile between two starts of the whole program:
// what the program did not make in it is never run, the main thread never
// waits on it, and nothing of it is written outside the data root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <thread>

#include <SQLiteCpp/Database.h>

#include "library/HistoryViewController.h"
#include "platform/foundation/RunLoop.h"
#include "screens/home/AppRoadTestSupport.h"
#include "support/RealTimeBound.h"

namespace {

namespace fs = std::filesystem;

// The longest the main thread may be away from its loop, in wall-clock
// time, on a loaded machine; a trigger that runs held it until the work
// bound ended it (one to three seconds), and for ever before.
const double kLongestStepSeconds = testsupport::realTimeBound(1.0);

// The most bytes held at once, while it runs, in files the process holds
// open outside the data root with no name left (as SQLite's temporary
// files are), seen every few milliseconds from a thread of its own. Files
// already open when it starts are not the program's work: the test runner
// hands its own log to the process, and another run of the runner in the
// same build folder replaces that log, leaving it without a name.
class NamelessFilesOutside {
public:
    explicit NamelessFilesOutside(fs::path root) : root_(std::move(root)) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
            struct stat info {};
            if (::stat(entry.path().c_str(), &info) == 0) before_.insert({info.st_dev, info.st_ino});
        }
        thread_ = std::thread([this] {
            while (!done_) {
                look();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~NamelessFilesOutside() { stop(); }
    void stop() {
        if (done_.exchange(true)) return;
        thread_.join();
    }
    std::uintmax_t mostBytes() const { return most_; }
    // Each such file seen, by its name before it went, with its largest size.
    std::string seen() const {
        std::lock_guard guard(mutex_);
        std::string names;
        for (const auto& [name, bytes] : seen_) names += "\n  " + name + ": " + std::to_string(bytes) + " bytes";
        return names;
    }

private:
    void look() {
        std::error_code ec;
        std::uintmax_t now = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
            const std::string target = fs::read_symlink(entry.path(), ec).string();
            if (ec || target.rfind(root_.string(), 0) == 0 || target.find(" (deleted)") == std::string::npos) continue;
            struct stat info {};
            if (::stat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
            if (before_.count({info.st_dev, info.st_ino})) continue;
            now += std::uintmax_t(info.st_size);
            std::lock_guard guard(mutex_);
            auto& bytes = seen_[target];
            bytes = std::max<std::uintmax_t>(bytes, std::uintmax_t(info.st_size));
        }
        most_ = std::max<std::uintmax_t>(most_, now);
    }
    fs::path root_;
    std::set<std::pair<dev_t, ino_t>> before_;  // the files open at the start; read-only afterwards
    mutable std::mutex mutex_;
    std::map<std::string, std::uintmax_t> seen_;  // guarded by mutex_
    std::atomic<bool> done_{false};
    std::atomic<std::uintmax_t> most_{0};
    std::thread thread_;
};

// The longest the main thread went without coming back to its loop, in
// wall-clock time. A step that waits on the database's queue costs the main
// thread no processor time (which the loop's own longestStep counts) but
// freezes the window all the same.
class LoopGaps {
public:
    void start() {
        last_ = std::chrono::steady_clock::now();
        longest_ = 0;
    }
    // Called between the loop's steps.
    void back() {
        const auto now = std::chrono::steady_clock::now();
        longest_ = std::max(longest_, std::chrono::duration<double>(now - last_).count());
        last_ = now;
    }
    double longest() const { return longest_; }

private:
    std::chrono::steady_clock::time_point last_;
    double longest_ = 0;
};

class HostileDatabaseRoadTest : public approad::AppRoadTest {
protected:
    // Ends this start, changes the main database as something else might
    // between two starts, and starts the program again.
    void restartWithTheDatabaseChangedBy(const std::string& sql) {
        closeProgram();
        {
            SQLite::Database db(VelmoDatabase::path().string(), SQLite::OPEN_READWRITE);
            db.exec(sql);
        }
        testsupport::resetProgramServices();
        startPlayer();
        delegate = std::make_unique<ZorvekAppDelegate>(programServices());
        ASSERT_TRUE(delegate->didFinishLaunchingWithOptions());
        driver = std::make_unique<platform::TestDriver>(delegate->window(),
                                                        std::make_shared<platform::CairoSnapshotWriter>());
        home = std::dynamic_pointer_cast<VLMainViewController>(
            delegate->viewController()->viewControllers().at(WexTabBarController::kHomeIndex));
        ASSERT_TRUE(home);
        settle(0.5);
    }

    // One listening to its song screen and a second after it, while its
    // result is stored; the main thread's longest step on the way, in
    // wall-clock time (the processor time of the longest is printed beside).
    double listenToTheSongScreen() {
        EXPECT_TRUE(waitUntilReadyToListen());
        platform::RunLoop::main().resetLongestStep();
        LoopGaps gaps;
        gaps.start();
        auto tap = driver->tapTag(VLMainViewController::kListenButtonTag);
        EXPECT_TRUE(tap.ok) << tap.error;
        EXPECT_TRUE(pumpUntil([&] {
            gaps.back();
            return songScreen() != nullptr;
        }, testsupport::realTimeBound(testsupport::kLargeWorkWaitSeconds))) << "no song screen";
        for (int i = 0; i < 4; ++i) {
            gaps.back();
            advance(0.25);  // the timers due run here
            gaps.back();
            pumpUntil([&] {
                gaps.back();
                return false;
            }, 0.05);
        }
        std::printf("[ measure ] from the tap to a second after the song screen: longest main-thread step %.1f ms "
                    "(processor time of the longest: %.1f ms)\n",
                    gaps.longest() * 1000,
                    platform::toSeconds(platform::RunLoop::main().longestStep()) * 1000);
        return gaps.longest();
    }

    std::size_t heardRows() {
        std::size_t rows = 0;
        for (const auto& row : VelmoDatabase::getAllDisplayableHistorys("history2m"))
            rows += row->tracks.size() == 1 && row->tracks.front().md5 == approad::kHeard.md5sum;
        return rows;
    }
};

// A trigger whose body never ends, put on the history between two starts,
// froze the window at the first listening's result: the main thread waited
// on the insert. It is never run: the song screen comes as ever, the
// listening is stored.
TEST_F(HostileDatabaseRoadTest, ATriggerThatNeverEndsNeverHoldsTheWindowAtTheListeningsResult) {
    ASSERT_NO_FATAL_FAILURE(restartWithTheDatabaseChangedBy(
        "CREATE TABLE spin (x INTEGER);"
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) "
        "INSERT INTO spin SELECT x FROM c;"
        "CREATE TRIGGER endless AFTER INSERT ON history2m BEGIN "
        "SELECT count(*) FROM spin a, spin b, spin c, spin d, spin e, spin f, spin g, spin h; END;"));
    const double longest = listenToTheSongScreen();
    RecordProperty("longest_main_step_ms", std::to_string(longest * 1000));
    EXPECT_LT(longest, kLongestStepSeconds) << "the main thread stood still for " << longest << " s";
    EXPECT_EQ(heardRows(), 1u) << "the listening was not kept";
}

// The history table replaced by a view of endless rows spun the history
// while SQLite's sort of them filled a file in the system's temporary folder
// at 65 MB/s. The view is never read: the history opens at once with what
// is stored, the listening is kept in the program's own table again, and
// nothing is written outside the data root.
TEST_F(HostileDatabaseRoadTest, AHistoryReplacedByAViewOfEndlessRowsNeitherSpinsNorWritesOutsideTheDataRoot) {
    ASSERT_NO_FATAL_FAILURE(restartWithTheDatabaseChangedBy(
        "DROP TABLE history2m;"
        "CREATE VIEW history2m AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
        "SELECT x AS id, CAST(x AS TEXT) AS time, '' AS path, '[]' AS result, 1 AS recognized, 0 AS removed, "
        "0 AS serverid, NULL AS userid FROM c;"));
    NamelessFilesOutside outside(dataRoot);
    const double longest = listenToTheSongScreen();
    EXPECT_LT(longest, kLongestStepSeconds) << "the main thread stood still for " << longest << " s";
    settle(0.5);
    platform::RunLoop::main().resetLongestStep();
    auto screen = HistoryViewController::goToHistory(false, {});
    advance(1);
    EXPECT_TRUE(pumpUntil([&] { return !screen->isLoading(); },
                          testsupport::realTimeBound(testsupport::kWaitSeconds)))
        << "the history never finished loading";
    const double opening = platform::toSeconds(platform::RunLoop::main().longestStep());
    outside.stop();
    std::printf("[ measure ] opening the history: longest main-thread step %.1f ms, %ju bytes held outside the data root\n",
                opening * 1000, outside.mostBytes());
    RecordProperty("bytes_outside_the_data_root", std::to_string(outside.mostBytes()));
    EXPECT_LT(opening, kLongestStepSeconds) << "opening the history held the main thread " << opening << " s";
    EXPECT_EQ(outside.mostBytes(), 0u) << "bytes held in nameless files outside the data root:" << outside.seen();
    EXPECT_EQ(screen->normalHistorys().size(), 1u) << "the listening is shown";
    EXPECT_EQ(heardRows(), 1u);
}

}  // namespace
